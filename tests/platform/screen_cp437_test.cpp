/*
 * Checks the mapping between code page 437 bytes and Unicode, first on sample glyphs, then as a
 * round trip over bytes 1 to 255, then on whole strings turned into UTF-8. Byte 0 shows as a blank
 * just like 0x20, so it has no way back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pc/cp437.h"

namespace {

struct GlyphCase {
    uint8_t byte;
    char32_t glyph;
};
const GlyphCase kGlyphs[] = {
    {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x1B, U'←'}, {0x1F, U'▼'},
    {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},
    {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},
    {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFA, U'·'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
};

TEST(Cp437, GlyphsAsThePcShowsThem) {
    for (const auto& c : kGlyphs)
        EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(c.byte)), static_cast<uint32_t>(c.glyph))
            << int{c.byte};
}

TEST(Cp437, EveryByteButZeroHasItsOwnGlyphBothWays) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " repeats a glyph";
        EXPECT_EQ(UnicodeToCp437(glyph), b);
    }
    EXPECT_EQ(UnicodeToCp437(U'€'), -1);
    EXPECT_EQ(UnicodeToCp437(U'\0'), -1);
}

TEST(Cp437, Utf8Text) {
    EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    // The length is passed because the zero byte would otherwise end the string after the a; it
    // comes out as a space.
    EXPECT_EQ(Cp437ToUtf8(std::string("a\0\x01\x82\xFF", 5)), "a \xE2\x98\xBA\xC3\xA9\xC2\xA0");
}

}  // namespace
