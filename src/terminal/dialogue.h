// The door's dialogue: everything it says goes to the local screen and, while the carrier is
// up, to the caller; everything it hears comes from whichever side types first. Every wait
// here polls once a millisecond, tests the carrier and runs CheckTimers, so these calls are
// also where a hung-up, sleeping or out-of-time caller ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint8_t kPasswordEcho = 0xB2;  // the medium-shade block
constexpr std::string_view kPausePrompt = "Press any Key to Continue";
constexpr uint8_t kLinesPerPage = 22;

// Line breaks sent by NewLine since the last paging pause; 0 at program start, and nothing
// but the pause resets it (clearing the screen does not).
uint8_t& LineCount();

// Shows one byte locally, then queues it to the modem when the carrier is up.
void SendChar(uint8_t c);
// SendChar for every character of the text, in order.
void SendText(std::string_view s);
// CR LF, or the paging pause once 22 line breaks have gone out since the last one.
void NewLine();
// A CR LF that never pages: for the lines that must go out even with a full page.
void SendCrLf();
// Waits until everything queued for the caller has left the transmit ring, polling like any
// other wait; it ends early when the carrier goes or the modem's CTS stall has run out.
void LetOutputDrain();
// The paging pause: prompt, one key from either side, the prompt erased.
void PressAnyKey();
// One poll: carrier test, CheckTimers, then whether a key or a received byte waits.
bool InputWaiting();
// Waits for one byte from either side; the local keyboard goes first.
uint8_t ReadInput();
// A yes/no question; echoes "Yes" or "No" and returns 'Y' or 'N'.
char AskYesNo(std::string_view prompt);
// Masked, upper-cased line input of 4..16 printable characters.
std::string ReadPassword(std::string_view prompt);
// Exactly ten digits, echoed with dashes; returns "ddd-ddd-dddd".
std::string ReadPhone(std::string_view prompt);
// Cursor shape (14, 0): no visible cursor while a full-screen status is up.
void HideCursor();
// Cursor shape (6, 7): the normal underline.
void ShowCursor();
