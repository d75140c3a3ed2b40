// The keys read through curses as BIOS key words: function and cursor keys by their curses
// codes, typed characters by their code page 437 byte.
#include "platform/pc/screen_keys.h"

// Turns what get_wch returns into key words for ScreenReadKey, with one function for curses key
// codes and one for typed characters; a result of 0 makes that loop drop the key and read on. The
// define must precede curses.h, which declares the wide-character calls only when it is set.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

uint16_t KeyWordForCursesKey(int code) {
    auto extended = [](uint8_t scan) { return static_cast<uint16_t>(scan << 8); };
    // F1 to F10 have consecutive scan codes, so F3 gives 0x3B + 2 = 0x3D and the word 0x3D00. F11
    // and F12 do not follow on from 0x44 and need their own cases.
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return extended(static_cast<uint8_t>(Scan::F1 + (code - KEY_F(1))));
    switch (code) {
        case KEY_F(11):
            return extended(Scan::F11);
        case KEY_F(12):
            return extended(Scan::F12);
        case KEY_UP:
            return kKeyUp;
        case KEY_DOWN:
            return kKeyDown;
        case KEY_LEFT:
            return kKeyLeft;
        case KEY_RIGHT:
            return kKeyRight;
        case KEY_HOME:
        case KEY_A1:
            return kKeyHome;
        case KEY_END:
        case KEY_C1:
            return kKeyEnd;
        case KEY_PPAGE:
        case KEY_A3:
            return kKeyPgUp;
        case KEY_NPAGE:
        case KEY_C3:
            return kKeyPgDn;
        case KEY_IC:
            return kKeyInsert;
        case KEY_DC:
            return kKeyDelete;
        case KEY_B2:
            return 0x4C00;
        case KEY_BTAB:
            return 0x0F00;
        case KEY_BACKSPACE:
            return kKeyBackspace;
        case KEY_ENTER:
            return kKeyEnter;
        default:
            return 0;
    }
}

uint16_t KeyWordForTyped(wint_t wc) {
    if (wc == '\n' || wc == '\r') return kKeyEnter;
    // Must come before the ASCII test below, which would otherwise take 0x7F as a plain character.
    if (wc == 0x7F) return kKeyBackspace;
    if (wc < 0x80) return KeyWordForChar(static_cast<uint8_t>(wc));
    // The word carries no scan code here: é (U+00E9) is byte 0x82 and gives 0x0082.
    int b = UnicodeToCp437(static_cast<char32_t>(wc));
    return b < 0 ? 0 : static_cast<uint16_t>(b);
}
