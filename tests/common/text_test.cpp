/*
 * Pins the text helpers to fixed inputs and results: case mapping, padding and centering,
 * trimming, number texts, file name parts, and two small number helpers. The calls share no state,
 * so the tests can run in any order. Most of the cases are edges such as empty text, text already
 * too long, or bytes above 127.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* in;
    const char* out;
};

// A character that is not a letter starts a new word, digits included, which is why 3RD becomes
// 3Rd. Letters inside a word are lowered, so MCDONALD doesn't keep a second capital.
TEST(ProperCase, CapitalisesEachWord) {
    const TextCase cases[] = {
        {"", ""},
        {"ANN-MARIE van DYKE", "Ann-Marie Van Dyke"},
        {"o'brien", "O'Brien"},
        {"MCDONALD", "Mcdonald"},
        {"3RD AVE", "3Rd Ave"},
        {"  ann  lee", "  Ann  Lee"},
        {"\x82t\x82", "\x82T\x82"},  // bytes above 127 neither start nor end a word's capital
    };
    for (const auto& c : cases) EXPECT_EQ(ProperCase(c.in), c.out) << c.in;
}

TEST(CaseMapping, TouchesAsciiLettersOnly) {
    EXPECT_EQ(UpperText("abz AZ 09 \x81\xe9{"), "ABZ AZ 09 \x81\xe9{");
    EXPECT_EQ(LowerText("ABZ az \x9a@["), "abz az \x9a@[");
    EXPECT_EQ(LowerChar('Q'), 'q');
    EXPECT_EQ(LowerChar('\xc7'), '\xc7');
    EXPECT_EQ(UpperCase('q'), 'Q');
}

TEST(Padding, NeverCuts) {
    EXPECT_EQ(PadRight("ABCDEF", 4), "ABCDEF");
    EXPECT_EQ(PadRight("AB", 4), "AB  ");
    EXPECT_EQ(PadLeft("7", 5), "    7");
    EXPECT_EQ(PadLeft("123456", 5), "123456");
    EXPECT_EQ(PadRight("", 0), "");
}

TEST(Centering, LeftMarginHalfRoundedDown) {
    EXPECT_EQ(CenterIn("ABC", '-', 3), "ABC");
    EXPECT_EQ(CenterIn("ABCD", '-', 3), "ABCD");
    // Three fill characters are needed; 3 / 2 rounds down to one on the left, and the other two go
    // on the right.
    EXPECT_EQ(CenterIn("AB", '*', 5), "*AB**");
    EXPECT_EQ(Center("A", 4), " A  ");
    EXPECT_EQ(Center("", 3), "   ");
}

TEST(RemoveAndTrim, RepeatUntilNoneIsLeft) {
    EXPECT_EQ(RemoveChar(' ', "404 555 1212"), "4045551212");
    EXPECT_EQ(RemoveChar('-', "---"), "");
    EXPECT_EQ(TrimTrailing(' ', "AB  "), "AB");
    EXPECT_EQ(TrimTrailing(' ', " A B "), " A B");
    EXPECT_EQ(TrimTrailing('\\', "C:\\BBS\\\\"), "C:\\BBS");
}

TEST(Numbers, DecimalTexts) {
    EXPECT_EQ(IntToText(0), "0");
    // Written as a subtraction because 2147483648 doesn't fit an int, so the smallest value can't
    // be spelled as one negated literal.
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToText(42), "42");
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(TwoDigits(7), "07");
    EXPECT_EQ(TwoDigits(12), "12");
    EXPECT_EQ(TwoDigits(100), "100");
}

TEST(TextToNumber, SignedSixteenBitOrZero) {
    struct Case {
        const char* in;
        int16_t out;
    };
    // The whole text must be a number within -32768 to 32767. 32768 gives 0 instead of wrapping
    // round, and so does a stray character anywhere.
    const Case cases[] = {{"12", 12},      {"-5", -5},       {"12x", 0},   {"", 0},
                          {"-", 0},        {"32767", 32767}, {"32768", 0}, {"-32768", -32768},
                          {"99999999", 0}, {"007", 7},       {"1 2", 0}};
    for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.in), c.out) << c.in;
}

TEST(NameParts, DotsAndBackslashes) {
    // Both functions cut at the first dot. They differ when there is none: TextBeforeDot gives an
    // empty text, NameWithoutExtension the whole name. The latter also keeps a name that begins
    // with its dot.
    EXPECT_EQ(TextBeforeDot("VERDEX"), "");
    EXPECT_EQ(TextBeforeDot("C:\\DOOR\\VERDEX.EXE"), "C:\\DOOR\\VERDEX");
    EXPECT_EQ(TextBeforeDot("A.B.C"), "A");
    EXPECT_EQ(NameWithoutExtension(".LOG"), ".LOG");
    EXPECT_EQ(NameWithoutExtension("A.B.C"), "A");
    EXPECT_EQ(NameWithoutExtension("VERDEX"), "VERDEX");
    EXPECT_EQ(FileNameOf("C:\\TAG\\USER.LST"), "USER.LST");
    EXPECT_EQ(FileNameOf("USER.LST"), "USER.LST");
    EXPECT_EQ(DirectoryOf("C:\\TAG\\USER.LST"), "C:\\TAG\\");
}

TEST(SetBit, SetsOneBit) {
    uint16_t w = 0x0001;
    SetBit(w, 15);
    SetBit(w, 0);
    SetBit(w, 4);
    EXPECT_EQ(w, 0x8011);
}

TEST(Percent, TruncatedAndGuarded) {
    EXPECT_EQ(Percent(0, 0), 0);
    EXPECT_EQ(Percent(1, 3), 33);
    EXPECT_EQ(Percent(2, 3), 66);
    EXPECT_EQ(Percent(3, 3), 100);
    EXPECT_EQ(Percent(1, 1000), 0);
}

}  // namespace
