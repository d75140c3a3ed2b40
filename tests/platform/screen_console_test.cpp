/*
 * Drives the text console through its public calls and reads the outcome back from video memory,
 * the cursor position and a captured transcript. The fixture resets the console around each test
 * and collects the console's output in a string of its own, so the tests share no screen state.
 * Row and Cell take absolute screen positions counted from 1, while GotoXY, WhereX and WhereY
 * count from the corner of the current window. Status text bypasses the console: it changes cells
 * but neither the cursor nor the transcript.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        SetTranscriptCapture(&transcript_);
    }
    // The capture holds a pointer to transcript_, a member of this fixture, so it is detached
    // before the fixture is destroyed.
    void TearDown() override {
        SetTranscriptCapture(nullptr);
        ResetConsole();
    }

    // The characters of absolute row y, columns x .. x+length-1.
    static std::string Row(int y, int x = 1, int length = 80) {
        std::string s;
        // Positions from 1 become an index from 0: row 24, column 78 is 23 * 80 + 77 = 1917. There
        // is no bounds check, and a length past column 80 reads on into the next row.
        for (int i = 0; i < length; ++i)
            s += static_cast<char>(ActiveVideoMemory()[(y - 1) * kScreenColumns + x - 1 + i].ch);
        return s;
    }
    // Takes the column first, the other way round from Row, and returns a copy, so changing the
    // result leaves the screen alone.
    static VideoCell Cell(int x, int y) {
        return ActiveVideoMemory()[(y - 1) * kScreenColumns + x - 1];
    }
    static std::string Blank(int n) { return std::string(n, ' '); }

    std::string transcript_;
};

TEST_F(ScreenTest, VideoModeSelectsTheBuffer) {
    EXPECT_EQ(BiosVideoMode(), kColourVideoMode);
    EXPECT_EQ(ActiveVideoSegment(), 0xB800);
    PutStatusText(1, 1, 0x1F, "colour");
    SetBiosVideoMode(kMonoVideoMode);
    EXPECT_EQ(ActiveVideoSegment(), 0xB000);
    EXPECT_EQ(ActiveVideoMemory(), VideoMemory(0xB000));
    PutStatusText(1, 1, 0x07, "mono");
    // The status text left the cursor at 1,1, so the x replaces the m of "mono".
    ConsoleWrite("x");
    EXPECT_EQ(Row(1, 1, 6), "xono  ");
    // The two segments have separate buffers: what was written in mono mode left the colour one as
    // it was, and switching back shows it again.
    EXPECT_EQ(static_cast<char>(VideoMemory(0xB800)[0].ch), 'c');
    EXPECT_EQ(VideoMemory(0xB800)[0].attr, 0x1F);
    SetBiosVideoMode(kColourVideoMode);
    EXPECT_EQ(Row(1, 1, 6), "colour");
}

TEST_F(ScreenTest, StatusTextRunsOnIntoTheNextRowAndStopsAtTheEnd) {
    GotoXY(5, 5);
    // Columns 78 to 80 take "abc", and "def" goes on at column 1 of row 25.
    PutStatusText(78, 24, 0x30, "abcdef");
    EXPECT_EQ(Row(24, 78, 3), "abc");
    EXPECT_EQ(Row(25, 1, 4), "def ");
    EXPECT_EQ(Cell(1, 25).attr, 0x30);
    PutStatusText(79, 25, 0x30, "xyz");  // the z has no cell left: dropped, nothing else hit
    EXPECT_EQ(Row(25, 79, 2), "xy");
    EXPECT_EQ(Row(1, 1, 3), "   ");
    EXPECT_EQ(WhereX(), 5);  // the cursor stays
    EXPECT_EQ(WhereY(), 5);
    EXPECT_TRUE(transcript_.empty());  // straight to video memory, not through the console
}

TEST_F(ScreenTest, WritesWrapAtTheWindowsRightEdge) {
    Window(11, 5, 20, 10);
    SetTextAttr(0x1E);
    ConsoleWrite("0123456789AB");
    EXPECT_EQ(Row(5, 11, 10), "0123456789");
    EXPECT_EQ(Row(6, 11, 3), "AB ");
    EXPECT_EQ(Row(5, 21, 1), " ");  // outside the window
    EXPECT_EQ(Cell(12, 6).attr, 0x1E);
    // Ten of the twelve characters fill the first row, two go on the second, so the cursor is at
    // 3,2 in the window, which is 13,6 on the screen.
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 2);
}

TEST_F(ScreenTest, LineFeedAtTheBottomScrollsOnlyTheWindow) {
    // Numbered rows show afterwards which ones moved and which stayed.
    for (int y = 1; y <= 25; ++y)
        PutStatusText(1, static_cast<uint8_t>(y), 0x1F, "row" + std::to_string(y));
    Window(1, 3, 80, 23);
    // Window row 21 is screen row 23, the window's bottom line.
    GotoXY(1, 21);
    ConsoleWrite("last\r\n");
    EXPECT_EQ(WhereY(), 21);
    // "last" covers the first four characters of "row23" and leaves its 3; the line feed then
    // scrolls the row up to 22.
    EXPECT_EQ(Row(22, 1, 5), "last3");  // moved up one row
    EXPECT_EQ(Row(23, 1, 6), Blank(6));
    EXPECT_EQ(Cell(1, 23).attr, 0x07);  // the new line comes in the current attribute
    EXPECT_EQ(Row(3, 1, 6), "row4  ");
    EXPECT_EQ(Row(1, 1, 6), "row1  ");
    EXPECT_EQ(Row(2, 1, 6), "row2  ");
    EXPECT_EQ(Row(24, 1, 6), "row24 ");
    EXPECT_EQ(Row(25, 1, 6), "row25 ");
}

TEST_F(ScreenTest, TheWindowsLastCellScrollsWhenWritten) {
    Window(1, 3, 80, 23);
    // Writing this cell moves the cursor on at once, so the scroll comes with the Z itself and not
    // with a character after it.
    GotoXY(80, 21);
    ConsoleWrite("Z");
    EXPECT_EQ(Row(22, 80, 1), "Z");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 21);
    EXPECT_EQ(Row(24, 1, 1), " ");
}

TEST_F(ScreenTest, ControlBytes) {
    Window(5, 3, 80, 23);
    ConsoleWrite("\bab\b\bX");  // BS at the first column stays there and erases nothing
    // BS moves without erasing: after "ab" two of them lead back to column 1, X replaces the a,
    // and the b remains.
    EXPECT_EQ(Row(3, 5, 3), "Xb ");
    EXPECT_EQ(WhereX(), 2);
    ConsoleWrite("\a");  // the bell is no glyph and does not move
    EXPECT_EQ(Row(3, 6, 1), "b");
    EXPECT_EQ(WhereX(), 2);
    ConsoleWrite("cd\r");
    EXPECT_EQ(WhereX(), 1);
    ConsoleWrite("\n");
    EXPECT_EQ(WhereX(), 1);  // LF alone keeps the column
    EXPECT_EQ(WhereY(), 2);
    ConsoleWrite("\x1b\x07");  // ESC, as every control byte but these four, is a glyph
    EXPECT_EQ(WhereX(), 2);
    EXPECT_EQ(Cell(5, 4).ch, 0x1B);
    ConsoleWrite("ef\n");  // a line feed in mid-line goes down in the same column
    EXPECT_EQ(WhereX(), 4);
    EXPECT_EQ(WhereY(), 3);
}

TEST_F(ScreenTest, WindowEditing) {
    Window(1, 3, 80, 23);
    PutStatusText(1, 2, 0x1F, "above");
    PutStatusText(1, 24, 0x1F, "below");
    for (const char* line : {"one", "two", "three"}) ConsoleWriteLine(line);
    SetTextAttr(0x4E);

    // The three lines are on screen rows 3 to 5, so window row 2 is "two" on screen row 4.
    GotoXY(2, 2);
    InsLine();
    EXPECT_EQ(Row(4, 1, 3), Blank(3));
    EXPECT_EQ(Cell(1, 4).attr, 0x4E);
    EXPECT_EQ(Row(5, 1, 3), "two");
    EXPECT_EQ(WhereX(), 2);  // the cursor stays where it was

    // The first call takes out the blank line just inserted, the second takes out "two", which
    // brings "three" up to row 4.
    DelLine();
    DelLine();
    EXPECT_EQ(Row(4, 1, 5), "three");

    GotoXY(3, 2);
    // Clears from the cursor's own column to the right edge, so only "th" is left, and the cleared
    // cells take the current attribute.
    ClrEol();
    EXPECT_EQ(Row(4, 1, 5), "th   ");
    EXPECT_EQ(Cell(80, 4).attr, 0x4E);

    GotoXY(30, 30);  // outside the window: ignored
    EXPECT_EQ(WhereY(), 2);
    ClrScr();
    EXPECT_EQ(Row(3, 1, 5), Blank(5));
    EXPECT_EQ(Row(2, 1, 5), "above");
    EXPECT_EQ(Row(24, 1, 5), "below");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);

    Window(50, 1, 40, 25);  // reversed: ignored
    EXPECT_EQ(WindowLeft(), 1);
    EXPECT_EQ(WindowTop(), 3);
}

TEST_F(ScreenTest, TranscriptIsTheConsolesByteStreamInUtf8) {
    PutStatusText(1, 25, 0x1F, "status");
    ConsoleWriteLine("\xC9\xCD\xBB caf\x82");
    // Byte 1 comes out as its glyph, but the bell stays a control byte in the transcript.
    ConsoleWrite("\x01\a");
    EXPECT_EQ(transcript_, "╔═╗ café\r\n☺\a");
}

TEST_F(ScreenTest, TranscriptStartsANewLineWhereTheWritingJumps) {
    // A step moves the cursor first (GotoXY(x, y); x = -1 is ClrScr, 0 no move), then writes.
    struct Step {
        int x, y;
        const char* text;
    };
    struct Case {
        const char* what;
        int right, bottom;  // the window, from 1,1
        std::vector<Step> steps;
        const char* transcript;
    };
    // The line break is held back until text follows the jump, so a line end written there is not
    // doubled. In the wrap case "abc" and "0123456" fill the second row of ten, and the CR LF
    // after them stands for the wrap's own break.
    const Case cases[] = {
        {"a jump to another row", 80, 25, {{0, 0, "Dialing"}, {5, 10, "OK"}}, "Dialing\r\nOK"},
        {"a jump back over the row",
         80,
         25,
         {{0, 0, "Result = OK"}, {1, 1, "Result = BUSY"}},
         "Result = OK\r\nResult = BUSY"},
        {"a jump forward along the row stays on the line",
         80,
         25,
         {{0, 0, "Attempt"}, {12, 1, "#2"}},
         "Attempt#2"},
        {"a CR back over the row stays as written",
         80,
         25,
         {{0, 0, "Press a Key\r   \rYes"}},
         "Press a Key\r\n   \r\nYes"},  // a bare CR is a line end of its own
        {"after a CR only the LF is added", 80, 25, {{0, 0, "ring\r"}, {1, 3, "x"}}, "ring\r\nx"},
        {"a jump at the start of a line adds nothing",
         80,
         25,
         {{0, 0, "one\r\n"}, {1, 9, "two"}},
         "one\r\ntwo"},
        {"a bell after a jump goes with the text after it",
         80,
         25,
         {{0, 0, "a"}, {1, 4, "\ab"}},
         "a\r\n\ab"},
        {"a jump that only a line end follows adds nothing",
         80,
         25,
         {{0, 0, "a"}, {1, 4, "\r\n"}},
         "a\r\n"},
        {"ClrScr homes the cursor", 80, 25, {{3, 7, "old"}, {-1, 0, "new"}}, "old\r\nnew"},
        {"the row after a wrap; a line end right after it adds none",
         10,
         5,
         {{0, 0, "0123456789abc"}, {0, 0, "0123456\r\nx"}},
         "0123456789\r\nabc0123456\r\nx"},
        {"a wrap that scrolls the window", 10, 1, {{0, 0, "0123456789abc"}}, "0123456789\r\nabc"},
    };
    for (const Case& c : cases) {
        // All cases run in one test body, so the reset and the emptied transcript keep one case
        // from leaking into the next.
        ResetConsole();
        transcript_.clear();
        SetTranscriptCapture(&transcript_);
        Window(1, 1, c.right, c.bottom);
        for (const Step& step : c.steps) {
            // A step with x = 0 takes neither branch and writes on where the last step ended.
            if (step.x < 0) ClrScr();
            if (step.x > 0) GotoXY(step.x, step.y);
            ConsoleWrite(step.text);
        }
        EXPECT_EQ(transcript_, c.transcript) << c.what;
    }
    // The status rows written straight into video memory stay out, as always.
    ResetConsole();
    transcript_.clear();
    ConsoleWrite("a");
    PutStatusText(1, 25, 0x1F, "status");
    ConsoleWrite("b");
    EXPECT_EQ(transcript_, "ab");
}

TEST_F(ScreenTest, CursorShape) {
    EXPECT_EQ(CursorShapeStart(), 6);
    EXPECT_EQ(CursorShapeEnd(), 7);
    // A start below the end line is kept as given, neither swapped nor clamped.
    SetCursorShape(14, 0);
    EXPECT_EQ(CursorShapeStart(), 14);
    EXPECT_EQ(CursorShapeEnd(), 0);
}

}  // namespace
