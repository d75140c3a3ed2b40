// The local ANSI interpreter: a small state machine over the bytes the caller is sent. The
// collected sequence itself is the state: empty is Idle, ESC alone is Escape, ESC "[" and
// whatever parameters follow is Sequence. Cursor positions are those of the console's text
// window, and the current attribute is the console's.
#include "terminal/ansi.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/pc/console.h"
#include "platform/pc/video.h"
#include "run/door_state.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr int kLargestParameter = 32767;  // a bigger number is not a number here

AnsiState g_ansi;

// A parameter's text as a number: leading blanks allowed, then digits only; anything else,
// or nothing, is 0.
int ParameterValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return 0;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > kLargestParameter) return 0;
    }
    return value;
}

// True when the text reads as a number at all (blanks, then at least one digit).
bool IsNumber(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    return first != std::string_view::npos &&
           text.find_first_not_of("0123456789", first) == std::string_view::npos;
}

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC colours.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void SetForeground(uint8_t f) {
    SetTextAttr(static_cast<uint8_t>((TextAttr() & 0x70) | f));
}
void SetBackground(uint8_t b) {
    SetTextAttr(static_cast<uint8_t>((TextAttr() & 0x8F) | (b << 4)));
}

void SelectGraphicRendition(std::string_view params) {
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(params.find(';', start), params.size());
        const int v = ParameterValue(params.substr(start, end - start));
        if (v == 0) {
            SetTextAttr(kAnsiDefaultAttr);
            g_ansi.boldAdder = 0;
        } else if (v == 1) {
            g_ansi.boldAdder = 8;
        } else if (v == 5) {
            SetTextAttr(static_cast<uint8_t>(TextAttr() | 0x80));
        } else if (v == 7) {
            SetForeground(0);
            SetBackground(7);
        } else if (v >= 30 && v <= 37) {
            SetForeground(static_cast<uint8_t>(g_ansi.boldAdder + kPcColour[v - 30]));
        } else if (v >= 40 && v <= 47) {
            SetBackground(kPcColour[v - 40]);
        }
        if (end >= params.size()) break;
        start = end + 1;
    }
}

// Blanks the window's cells from (x1, y1) to (x2, y2) in reading order, window-relative,
// both ends included, in the current attribute; the cursor does not move.
void BlankWindowCells(int x1, int y1, int x2, int y2) {
    const int width = WindowRight() - WindowLeft() + 1;
    VideoCell* cells = ActiveVideoMemory();
    for (int y = y1; y <= y2; ++y) {
        const int from = y == y1 ? x1 : 1;
        const int to = y == y2 ? x2 : width;
        VideoCell* row = cells + (WindowTop() + y - 2) * kScreenColumns + (WindowLeft() - 1);
        std::fill(row + from - 1, row + to, VideoCell{' ', TextAttr()});
    }
}

// Erase in display. ESC[2J (any P starting with 2) clears the window and resets the colour;
// ESC[J / ESC[0J erase from the cursor to the window's end and ESC[1J from its start to
// the cursor, as the caller's terminal does, so both screens agree.
void EraseInDisplay(std::string_view params) {
    const int height = WindowBottom() - WindowTop() + 1;
    const int width = WindowRight() - WindowLeft() + 1;
    if (!params.empty() && params[0] == '2') {
        ClrScr();
        SetTextAttr(kAnsiDefaultAttr);
    } else if (params.empty() || (IsNumber(params) && ParameterValue(params) == 0)) {
        BlankWindowCells(WhereX(), WhereY(), width, height);
    } else if (IsNumber(params) && ParameterValue(params) == 1) {
        BlankWindowCells(1, 1, WhereX(), WhereY());
    }
}

// Repeats a one-step move; more steps than the screen is wide cannot change anything more.
template <typename Step>
void Repeat(int n, Step step) {
    for (int i = 0; i < std::min(n, kScreenColumns); ++i) step();
}

// The position is taken before the report is written, as writing it moves the cursor.
void ReportCursor() {
    const std::string report =
        "[" + std::to_string(WhereY()) + ";" + std::to_string(WhereX()) + "R";
    ConsoleWrite(report);
}

uint8_t AsByte(int v) {
    return static_cast<uint8_t>(std::min(v, 255));
}

void CursorPosition(std::string_view params) {
    const size_t semi = params.find(';');
    const std::string_view rowText = params.substr(0, semi);
    const std::string_view colText =
        semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
    const int row = std::max(ParameterValue(rowText), 1);
    const int col = std::max(ParameterValue(colText), 1);
    GotoXY(col, row);
    g_ansi.targetColumn = AsByte(col);
    g_ansi.targetRow = AsByte(row);
}

// Acts on a complete sequence; false when the final character is not one of the
// interpreter's.
bool Act(char final) {
    const std::string_view params = std::string_view(g_ansi.buffer).substr(2);
    const int n = params.empty() ? 1 : ParameterValue(params);
    switch (final) {
        case 'A':
            Repeat(n, [] { GotoXY(WhereX(), WhereY() - 1); });
            break;
        case 'B':
            Repeat(n, [] { GotoXY(WhereX(), WhereY() + 1); });
            break;
        case 'C':
            Repeat(n, [] { GotoXY(WhereX() + 1, WhereY()); });
            break;
        case 'D':
            Repeat(n, [] { GotoXY(WhereX() - 1, WhereY()); });
            break;
        case 'H':
        case 'f':
            CursorPosition(params);
            break;
        case 'J':
            EraseInDisplay(params);
            break;
        case 'K':
            ClrEol();
            break;
        case 'L':
            Repeat(std::min(n, kScreenRows), InsLine);
            break;
        case 'M':
            Repeat(std::min(n, kScreenRows), DelLine);
            break;
        case 'm':
            SelectGraphicRendition(params);
            break;
        case 'n':
            ReportCursor();
            break;
        case 's':
            g_ansi.savedColumn = AsByte(WhereX());
            g_ansi.savedRow = AsByte(WhereY());
            break;
        case 'u':
            if (g_ansi.savedColumn > 0 && g_ansi.savedRow > 0)
                GotoXY(g_ansi.savedColumn, g_ansi.savedRow);
            break;
        case 'h':
        case 'l':
        case 'p':
            break;
        default:
            return false;
    }
    return true;
}

void Collect(char c) {
    if (g_ansi.buffer.size() < kAnsiBufferSize) g_ansi.buffer += c;
}

}  // namespace

void ShowLocalChar(char c) {
    if (Door().AnsiEnabled)
        AnsiLocalChar(c);
    else
        ConsoleWrite(c);
}

void AnsiLocalChar(char c) {
    std::string& buffer = g_ansi.buffer;
    if (buffer.empty()) {
        if (c == kEsc)
            buffer = c;
        else
            ConsoleWrite(c);
        return;
    }
    if (buffer.size() == 1) {
        if (c == '[') {
            buffer += c;
        } else {
            buffer.clear();
            ConsoleWrite(c);
        }
        return;
    }
    if (g_ansi.inQuotes) {
        Collect(c);
        if (c == '"') g_ansi.inQuotes = false;
        return;
    }
    if (c == '"') {
        g_ansi.inQuotes = true;
    } else if ((c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?') {
        Collect(c);
    } else {
        if (!Act(c)) ConsoleWrite(c);
        buffer.clear();
    }
}

const AnsiState& LocalAnsiState() {
    return g_ansi;
}

void ResetAnsiState() {
    g_ansi = AnsiState{};
}
