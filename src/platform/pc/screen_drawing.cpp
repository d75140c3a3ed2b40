// The drawing of the local screen through curses. Only cells that changed since the last
// draw are sent, so a program that rewrites the same status rows costs next to nothing.
#include "platform/pc/screen_drawing.h"

#include <langinfo.h>

#include <cstring>
#include <cwchar>

#include "platform/pc/cp437.h"
#include "platform/pc/screen_state.h"

namespace {

void CellLook(uint8_t attr, attr_t& attrs, short& pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    switch (g_screen.colours) {
        case ColourModel::Sixteen:
            pair = static_cast<short>(1 + bg * 16 + fg);
            break;
        case ColourModel::Eight:
            pair = static_cast<short>(bg * 8 + (7 - (fg & 7)));
            if (fg & 8) attrs |= A_BOLD;
            break;
        case ColourModel::None:
            pair = 0;
            if (fg & 8) attrs |= A_BOLD;
            if (bg != 0) attrs |= A_REVERSE;
            break;
    }
}

ScreenCursor (*g_cursorSource)() = nullptr;

CursorLook WantedCursor() {
    const ScreenCursor cursor = g_cursorSource ? g_cursorSource() : ScreenCursor{};
    CursorLook look;
    look.x = cursor.x;
    look.y = cursor.y;
    const uint8_t start = cursor.start;
    const uint8_t end = cursor.end;
    if ((start & 0x20) || start > end)
        look.visibility = 0;
    else
        look.visibility = (end - start >= 3) ? 2 : 1;  // a half or full block stands out
    return look;
}

}  // namespace

void ChooseGlyphs() {
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int b = 0; b < 256; ++b) {
        wchar_t wc = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
        // A glyph the terminal would not draw in exactly one column would shift the rest
        // of its row, so it is shown as a plain character instead.
        if (!utf8 || wcwidth(wc) != 1) wc = (b >= 0x20 && b < 0x7F) ? b : (b == 0 ? ' ' : '?');
        g_screen.glyphs[b] = wc;
    }
}

void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
        g_screen.colours = ColourModel::Sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + bg * 16 + fg),
                          static_cast<short>(kAnsiOfPc[fg & 7] + (fg & 8)), kAnsiOfPc[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        // Pair 0 is fixed as white on black, so the pairs are numbered to make it that.
        g_screen.colours = ColourModel::Eight;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (bg * 8 + (7 - fg) != 0)
                    init_pair(static_cast<short>(bg * 8 + (7 - fg)), kAnsiOfPc[fg], kAnsiOfPc[bg]);
    }
}

bool ScreenChanged() {
    return !g_screen.shownValid ||
           std::memcmp(g_screen.shown, ActiveVideoMemory(), sizeof g_screen.shown) != 0 ||
           !(WantedCursor() == g_screen.shownCursor);
}

void Draw() {
    const VideoCell* cells = ActiveVideoMemory();
    for (int i = 0; i < kScreenCells; ++i) {
        if (g_screen.shownValid && cells[i].ch == g_screen.shown[i].ch &&
            cells[i].attr == g_screen.shown[i].attr)
            continue;
        wchar_t text[2] = {g_screen.glyphs[cells[i].ch], 0};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        CellLook(cells[i].attr, attrs, pair);
        cchar_t cell;
        setcchar(&cell, text, attrs, pair, nullptr);
        mvadd_wch(i / kScreenColumns, i % kScreenColumns, &cell);
        g_screen.shown[i] = cells[i];
    }
    g_screen.shownValid = true;
    CursorLook cursor = WantedCursor();
    if (cursor.visibility != g_screen.shownCursor.visibility) curs_set(cursor.visibility);
    move(cursor.y, cursor.x);
    g_screen.shownCursor = cursor;
    refresh();
    g_screen.lastDraw = ScreenClock::now();
}

void SetScreenCursorSource(ScreenCursor (*source)()) {
    g_cursorSource = source;
}
