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

// PC scan codes of the extended keys (the byte after the 0 of ReadKey).
namespace Scan {
constexpr uint8_t F1 = 0x3B;
constexpr uint8_t F2 = 0x3C;
constexpr uint8_t F3 = 0x3D;
constexpr uint8_t F4 = 0x3E;
constexpr uint8_t F5 = 0x3F;
constexpr uint8_t F6 = 0x40;
constexpr uint8_t F7 = 0x41;
constexpr uint8_t F8 = 0x42;
constexpr uint8_t F9 = 0x43;
constexpr uint8_t F10 = 0x44;
constexpr uint8_t F11 = 0x85;
constexpr uint8_t F12 = 0x86;
constexpr uint8_t Home = 0x47;
constexpr uint8_t Up = 0x48;
constexpr uint8_t PgUp = 0x49;
constexpr uint8_t Left = 0x4B;
constexpr uint8_t Right = 0x4D;
constexpr uint8_t End = 0x4F;
constexpr uint8_t Down = 0x50;
constexpr uint8_t PgDn = 0x51;
constexpr uint8_t Insert = 0x52;
constexpr uint8_t Delete = 0x53;
}  // namespace Scan

// The character ReadKey gives for ESC, the key that leaves or aborts a screen.
constexpr uint8_t kCharEsc = 27;

// Full BIOS key words (scan code << 8 | character) the editors compare against.
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyBackspace = 0x0E08;
constexpr uint16_t kKeyTab = 0x0F09;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyInsert = 0x5200;
constexpr uint16_t kKeyDelete = 0x5300;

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

// The BIOS key word for a plain character as a US keyboard produces it (0x1E61 for 'a').
uint16_t KeyWordForChar(uint8_t ch);

// For tests: keys come only from the in-process queue filled below, never from standard
// input; an empty queue is the end of input.
void UseScriptedKeyboard();
// Bytes as a terminal sends them ("\x1b[A", "\x1bOP", "\r"), decoded as from stdin.
void FeedKeyBytes(std::string_view bytes);
// One BIOS key word (kKeyLeft, 0x1E61).
void QueueKey(uint16_t key);
// Drops every queued key and any half-read extended key, and forgets the end of input.
void ClearKeyboard();
