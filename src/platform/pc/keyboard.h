// The BIOS keyboard service. Keys come from the terminal (through curses when the local
// screen is drawn there) or from the bytes of standard input, decoded the same way:
// function and cursor keys arrive as their PC scan codes, Enter as 13, Backspace as 8,
// a lone ESC as 27 after a short wait for the rest of a sequence.
//
// At the end of standard input no key ever waits: KeyPressed is false, and ReadKey does
// not block but answers ESC (27; ReadKeyFull 0x011B), the key that leaves every screen.
// A caller that keeps reading past the end regardless ends the run with the read error
// (run-time error 100) instead of looping for ever.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/keys.h"  // the scan codes and key words the keys come as

// True when a key (or the second half of an extended key) is waiting. Never blocks
// (beyond the short wait that tells a lone ESC from a key sequence).
bool KeyPressed();
// The next key's character; an extended key gives 0 now and its scan code on the next
// call. Waits (in the kernel) for a key.
uint8_t ReadKey();
// The next key as the BIOS gives it: scan code << 8 | character (0x4B00 for Left,
// 0x1C0D for Enter). Waits for a key.
uint16_t ReadKeyFull();

// True once no key can come any more: standard input has ended and nothing of it is left
// to read (the scripted keyboard of the tests never ends this way). A pause that waits with
// KeyPressed for a key to go on ends by itself then instead of waiting for ever.
bool KeyboardInputEnded();

// Inside the platform: keys the process hands in itself, the way platform/testing/hooks.h
// gives the tests theirs. After KeysFromProcessOnly keys come only from what is handed in,
// never from standard input, and an empty queue is the end of input.
void KeysFromProcessOnly();
// Bytes as a terminal sends them ("\x1b[A", "\x1bOP", "\r"), decoded as from stdin.
void HandInKeyBytes(std::string_view bytes);
// One BIOS key word (kKeyLeft, 0x1E61).
void HandInKey(uint16_t key);
// Drops every queued key and any half-read extended key, and forgets the end of input.
void ForgetKeys();
