// The text console: window, cursor, attribute and cursor shape, and the way it writes a
// byte into the active video memory. What becomes of the bytes beyond the screen (the
// transcript, the bell) is the local screen's business (renderer.cpp).
#include "platform/pc/console.h"

#include <algorithm>

#include "platform/dos/host_config.h"
#include "platform/pc/renderer.h"
#include "platform/pc/video.h"

namespace {

constexpr uint8_t kStartAttr = 0x07;
constexpr uint8_t kNormalCursorStart = 6;
constexpr uint8_t kNormalCursorEnd = 7;

struct ConsoleState {
    int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
    int x = 1, y = 1;  // absolute cursor position, always inside the window
    // Where the console's text stream would write next: it follows what is written, never
    // the cursor's jumps. A glyph written anywhere else (another row, back over the row, or
    // on the next row after a wrap) starts a new line of the transcript, so a headless run
    // reads line by line as the screen does.
    int streamX = 1, streamRow = 1;
    uint8_t attr = kStartAttr;
    uint8_t cursorStart = kNormalCursorStart;
    uint8_t cursorEnd = kNormalCursorEnd;
};

ConsoleState g_con;

VideoCell& Cell(int x, int y) {
    return ActiveVideoMemory()[(y - 1) * kScreenColumns + (x - 1)];
}

void BlankSpan(int y, int x1, int x2) {
    VideoCell* row = &Cell(1, y);
    std::fill(row + (x1 - 1), row + x2, VideoCell{' ', g_con.attr});
}

// Copies the window's part of row `from` onto row `to`.
void CopyRow(int from, int to) {
    std::copy(&Cell(g_con.left, from), &Cell(g_con.left, from) + (g_con.right - g_con.left + 1),
              &Cell(g_con.left, to));
}

// Moves the window's rows first..bottom-1 one down and blanks row first.
void OpenRow(int first) {
    for (int row = g_con.bottom; row > first; --row) CopyRow(row - 1, row);
    BlankSpan(first, g_con.left, g_con.right);
}

// Moves the window's rows first+1..bottom one up and blanks the bottom row.
void CloseRow(int first) {
    for (int row = first; row < g_con.bottom; ++row) CopyRow(row + 1, row);
    BlankSpan(g_con.bottom, g_con.left, g_con.right);
}

void LineFeed() {
    if (g_con.y < g_con.bottom)
        ++g_con.y;
    else
        CloseRow(g_con.top);
}

// A byte that shows (or rings) where the stream did not lead starts a new transcript line.
void FollowCursorWithStream() {
    const int x = g_con.x;
    const int y = g_con.y;
    if (y != g_con.streamRow || x < g_con.streamX) ScreenConsoleNewRow();
    g_con.streamX = x;
    g_con.streamRow = y;
}

void PutByte(uint8_t c) {
    switch (c) {
        case 7:
            FollowCursorWithStream();  // the bell goes with the message it starts
            ScreenBell();
            break;
        case 8:
            if (g_con.x > g_con.left) --g_con.x;
            if (g_con.y == g_con.streamRow) g_con.streamX = g_con.x;
            break;
        case 10:
            LineFeed();
            g_con.streamX = g_con.x;
            g_con.streamRow = g_con.y;
            break;
        case 13:
            g_con.x = g_con.left;
            if (g_con.y == g_con.streamRow) g_con.streamX = g_con.x;
            break;
        default: {
            FollowCursorWithStream();
            // The position is read once into locals: the glyph's store cannot then make the
            // next byte wait for fields read back from memory.
            const int x = g_con.x;
            const int y = g_con.y;
            Cell(x, y) = VideoCell{c, g_con.attr};
            g_con.streamX = x + 1;
            if (x + 1 > g_con.right) {
                g_con.x = g_con.left;
                LineFeed();
            } else {
                g_con.x = x + 1;
            }
            break;
        }
    }
    ScreenConsoleByte(c);
}

}  // namespace

void Window(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
    g_con.left = x1;
    g_con.top = y1;
    g_con.right = x2;
    g_con.bottom = y2;
    g_con.x = x1;
    g_con.y = y1;
}

int WindowLeft() {
    return g_con.left;
}
int WindowTop() {
    return g_con.top;
}
int WindowRight() {
    return g_con.right;
}
int WindowBottom() {
    return g_con.bottom;
}

void ClrScr() {
    for (int row = g_con.top; row <= g_con.bottom; ++row) BlankSpan(row, g_con.left, g_con.right);
    g_con.x = g_con.left;
    g_con.y = g_con.top;
}

void ClrEol() {
    BlankSpan(g_con.y, g_con.x, g_con.right);
}

void GotoXY(int x, int y) {
    int col = g_con.left + x - 1;
    int row = g_con.top + y - 1;
    if (x < 1 || y < 1 || col > g_con.right || row > g_con.bottom) return;
    g_con.x = col;
    g_con.y = row;
}

int WhereX() {
    return g_con.x - g_con.left + 1;
}
int WhereY() {
    return g_con.y - g_con.top + 1;
}

uint8_t TextAttr() {
    return g_con.attr;
}
void SetTextAttr(uint8_t attr) {
    g_con.attr = attr;
}

void InsLine() {
    OpenRow(g_con.y);
}
void DelLine() {
    CloseRow(g_con.y);
}

void ConsoleWrite(char c) {
    PutByte(static_cast<uint8_t>(c));
    ScreenConsoleFlush();
}

void ConsoleWrite(std::string_view text) {
    for (char c : text) PutByte(static_cast<uint8_t>(c));
    ScreenConsoleFlush();
}

void ConsoleWriteLine(std::string_view text) {
    for (char c : text) PutByte(static_cast<uint8_t>(c));
    PutByte(13);
    PutByte(10);
    ScreenConsoleFlush();
}

void SetCursorShape(uint8_t start, uint8_t end) {
    g_con.cursorStart = start;
    g_con.cursorEnd = end;
}

uint8_t CursorShapeStart() {
    return g_con.cursorStart;
}
uint8_t CursorShapeEnd() {
    return g_con.cursorEnd;
}

void ForgetConsoleState() {
    g_con = ConsoleState{};
}

namespace {

// The renderer draws the cursor where the console keeps it.
ScreenCursor CursorOnScreen() {
    return ScreenCursor{WindowLeft() + WhereX() - 2, WindowTop() + WhereY() - 2, CursorShapeStart(),
                        CursorShapeEnd()};
}

[[maybe_unused]] const bool g_cursorHandedIn = (SetScreenCursorSource(CursorOnScreen), true);

// A malformed line of the host settings is shown on the local screen.
void ShowHostConfigProblem(std::string_view line) {
    ConsoleWriteLine(line);
}
[[maybe_unused]] const bool g_problemsShown =
    (SetHostConfigProblemSink(ShowHostConfigProblem), true);

}  // namespace
