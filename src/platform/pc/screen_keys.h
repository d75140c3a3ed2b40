// The keys read through curses as the PC's BIOS key words.
#pragma once

#include <cstdint>
#include <cwchar>

// The key word of a curses function-key code; 0 for a key the PC has no code for.
uint16_t KeyWordForCursesKey(int code);
// The key word of a typed character (Unicode, taken into code page 437); 0 when the PC has
// no such character.
uint16_t KeyWordForTyped(wint_t wc);
