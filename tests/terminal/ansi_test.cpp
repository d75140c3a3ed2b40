#include "terminal/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/pc/console.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "support/run_state.h"
#include "terminal/terminal_state.h"

namespace {

// The window the door uses while the caller is on line: rows 3..23.
class AnsiTest : public ::testing::Test {
protected:
    void SetUp() override {
        support::ResetRunState();
        ResetTerminalState();
        SetTranscriptCapture(&transcript_);
        Door().AnsiEnabled = true;
        Window(1, 3, 80, 23);
    }
    void TearDown() override {
        support::ResetRunState();
        ResetTerminalState();
    }

    static void Show(std::string_view bytes) {
        for (char c : bytes) ShowLocalChar(c);
    }
    // A cell at window-relative column x, row y.
    static VideoCell At(int x, int y) {
        return ActiveVideoMemory()[(WindowTop() + y - 2) * kScreenColumns + (WindowLeft() + x - 2)];
    }
    // The characters of window row y from column x on.
    static std::string Text(int x, int y, int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>(At(x + i, y).ch);
        return s;
    }

    std::string transcript_;
};

struct CursorCase {
    std::string_view input;
    int x, y;
};
const CursorCase kCursorCases[] = {
    {"\x1b[10;20H", 20, 10},
    {"\x1b[10;20f", 20, 10},
    {"\x1b[10;20H\x1b[H", 1, 1},
    {"\x1b[10;20H\x1b[0;0H", 1, 1},
    {"\x1b[10;20H\x1b[5H", 1, 5},
    {"\x1b[;7H", 7, 1},
    {"\x1b[?;7H", 7, 1},            // a row that is not a number counts as 1
    {"\x1b[4;4H\x1b[30;5H", 4, 4},  // row 30 lies outside the 21-row window: ignored
    {"\x1b[4;4H\x1b[5;81H", 4, 4},
    {"\x1b[5A", 1, 1},  // at the window's top row
    {"\x1b[10;20H\x1b[5A", 20, 5},
    {"\x1b[10;20H\x1b[A", 20, 9},
    {"\x1b[10;20H\x1b[3B", 20, 13},
    {"\x1b[10;20H\x1b[30B", 20, 21},  // stops at the bottom row, no scrolling
    {"\x1b[10;20H\x1b[4C", 24, 10},
    {"\x1b[10;20H\x1b[25D", 1, 10},
    {"\x1b[10;20H\x1b[5;3A", 20, 10},  // 5;3 is not a number: no move
    {"\x1b[10;20H\x1b[ 3A", 23, 10},   // the blank ends the sequence; " 3A" is shown
    {"\x1b[10;20H\x1b[s\x1b[H\x1b[u", 20, 10},
    {"\x1b[5;5H\x1b[u", 5, 5},  // nothing saved yet
    {"\x1b[10;20H\x1b[?7h", 20, 10},
    {"\x1b[10;20H\x1b[\"x;y\"p", 20, 10},  // a quoted key definition: no effect
};

TEST_F(AnsiTest, CursorSequencesMoveInsideTheWindow) {
    for (const auto& c : kCursorCases) {
        SetUp();
        Show(c.input);
        EXPECT_EQ(WhereX(), c.x) << c.input.substr(1);
        EXPECT_EQ(WhereY(), c.y) << c.input.substr(1);
        EXPECT_TRUE(LocalAnsiState().buffer.empty()) << c.input.substr(1);
    }
}

struct AttrCase {
    std::string_view input;
    uint8_t attr;  // starting from the console's 0x07
};
const AttrCase kAttrCases[] = {
    {"\x1b[1;33;44m", 0x1E},   {"\x1b[1;33;44m\x1b[0m", 0x0F}, {"\x1b[1;31m", 0x0C},
    {"\x1b[31;1m", 0x04},  // bold counts only for colours set after it
    {"\x1b[1m\x1b[32m", 0x0A}, {"\x1b[1m\x1b[0;32m", 0x02},    {"\x1b[5m", 0x87},
    {"\x1b[5;32m", 0x02},  // a foreground clears blink
    {"\x1b[32;5m", 0x82},      {"\x1b[44;5m", 0x97},           {"\x1b[7m", 0x70},
    {"\x1b[m", 0x0F},          {"\x1b[44;;31m", 0x04},  // the empty parameter is 0
    {"\x1b[99;3m", 0x07},      {"\x1b[1;33;44m\x1b[2J", 0x0F}, {"\x1b[36;41m", 0x43},
};

TEST_F(AnsiTest, GraphicRenditionSetsTheAttribute) {
    for (const auto& c : kAttrCases) {
        SetUp();
        Show(c.input);
        EXPECT_EQ(TextAttr(), c.attr) << c.input.substr(1);
    }
}

TEST_F(AnsiTest, TextIsWrittenInTheCurrentAttribute) {
    Show("\x1b[1;33;44mHi\x1b[0m!");
    EXPECT_EQ(At(1, 1).ch, 'H');
    EXPECT_EQ(At(2, 1).attr, 0x1E);
    EXPECT_EQ(At(3, 1).ch, '!');
    EXPECT_EQ(At(3, 1).attr, 0x0F);
}

TEST_F(AnsiTest, EraseScreenClearsOnlyTheWindowAndResetsTheColour) {
    PutStatusText(1, 1, 0x1F, "status");
    PutStatusText(1, 24, 0x1F, "bar");
    Show("\x1b[5;5Htext\x1b[1;37;41m\x1b[2J");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(TextAttr(), 0x0F);
    EXPECT_EQ(Text(5, 5, 4), "    ");
    EXPECT_EQ(At(5, 5).attr, 0x4F);  // cleared in the attribute that was current
    EXPECT_EQ(At(80, 21).attr, 0x4F);
    EXPECT_EQ(ActiveVideoMemory()[0].ch, 's');
    EXPECT_EQ(ActiveVideoMemory()[23 * kScreenColumns].ch, 'b');
}

TEST_F(AnsiTest, PartialEraseScreen) {
    struct Case {
        std::string_view erase;
        std::string row2, row3, row4;  // columns 1..5 of window rows 2..4
    };
    const Case cases[] = {
        {"\x1b[J", "ABCDE", "AB   ", "     "},
        {"\x1b[0J", "ABCDE", "AB   ", "     "},
        {"\x1b[1J", "     ", "   DE", "ABCDE"},
        {"\x1b[3J", "ABCDE", "ABCDE", "ABCDE"},
    };
    for (const auto& c : cases) {
        SetUp();
        Show("\x1b[2;1HABCDE\r\nABCDE\r\nABCDE\x1b[3;3H");
        Show(c.erase);
        EXPECT_EQ(Text(1, 2, 5), c.row2) << c.erase.substr(1);
        EXPECT_EQ(Text(1, 3, 5), c.row3) << c.erase.substr(1);
        EXPECT_EQ(Text(1, 4, 5), c.row4) << c.erase.substr(1);
        EXPECT_EQ(WhereX(), 3);
        EXPECT_EQ(WhereY(), 3);
    }
}

TEST_F(AnsiTest, LineSequences) {
    struct Case {
        std::string_view sequence;
        std::string rows;  // first character of window rows 1..6
    };
    const Case cases[] = {
        {"\x1b[3L", "A   BC"}, {"\x1b[L", "A BCDE"}, {"\x1b[M", "ACDEF "},
        {"\x1b[2M", "ADEF  "}, {"\x1b[K", "A CDEF"},
    };
    for (const auto& c : cases) {
        SetUp();
        Show("A\r\nB\r\nC\r\nD\r\nE\r\nF\x1b[2;1H");
        Show(c.sequence);
        std::string rows;
        for (int y = 1; y <= 6; ++y) rows += static_cast<char>(At(1, y).ch);
        EXPECT_EQ(rows, c.rows) << c.sequence.substr(1);
        EXPECT_EQ(WhereY(), 2) << c.sequence.substr(1);
    }
    // Lines inserted at the top row push the bottom row out of the window, not into row 24.
    SetUp();
    PutStatusText(1, 24, 0x1F, "bar");
    Show("\x1b[21;1HZ\x1b[H\x1b[L");
    EXPECT_EQ(At(1, 21).ch, ' ');
    EXPECT_EQ(ActiveVideoMemory()[23 * kScreenColumns].ch, 'b');
}

TEST_F(AnsiTest, UnknownFinalOrEscapeShowsTheCharacter) {
    Show("\x1b[X\x1bQ\x1b[3;1H\x1b[2C!");
    EXPECT_EQ(Text(1, 1, 2), "XQ");
    EXPECT_EQ(At(3, 3).ch, '!');
    // A mode setting leaves nothing on the screen, and the next character is plain text.
    Show("\x1b[?7hY\x1b[=3lZ");
    EXPECT_EQ(Text(4, 3, 3), "YZ ");
}

TEST_F(AnsiTest, CursorReportIsWrittenLocally) {
    Show("\x1b[4;7H\x1b[6n");
    EXPECT_EQ(Text(7, 4, 5), "[4;7R");
}

TEST_F(AnsiTest, CollectsAtMostFortyCharacters) {
    // ESC [ and 38 parameter characters are kept: 37 zeros and a 5 make "up 5"; had the
    // rest been kept, the number would be too large and nothing would move.
    Show("\x1b[10;1H\x1b[" + std::string(37, '0') + "5");
    Show("55555");
    EXPECT_EQ(LocalAnsiState().buffer.size(), kAnsiBufferSize);
    Show("A");
    EXPECT_EQ(WhereY(), 5);
    EXPECT_TRUE(LocalAnsiState().buffer.empty());
}

TEST_F(AnsiTest, StateSurvivesBetweenCallsAndIsStored) {
    Show("\x1b[");
    EXPECT_EQ(LocalAnsiState().buffer, "\x1b[");
    Show("8;9");
    Show("H\x1b[s");
    EXPECT_EQ(LocalAnsiState().targetRow, 8);
    EXPECT_EQ(LocalAnsiState().targetColumn, 9);
    EXPECT_EQ(LocalAnsiState().savedRow, 8);
    EXPECT_EQ(LocalAnsiState().savedColumn, 9);
}

TEST_F(AnsiTest, WithoutAnsiTheBytesAreShownRaw) {
    Door().AnsiEnabled = false;
    Show("\x1b[2J");
    EXPECT_EQ(Text(1, 1, 4), "\x1b[2J");
    EXPECT_EQ(WhereX(), 5);
    EXPECT_TRUE(LocalAnsiState().buffer.empty());
}

}  // namespace
