// Modem command strings, and hanging the caller up before the callback.
//
// A string is played one upper-cased character at a time: '~' waits 500 ms,
// '`' 100 ms, ',' 50 ms, '|' sends CR, "^+" / "^-" raise / drop DTR, "^M"
// sends CR, '^' with anything else (or at the end) does nothing; every other
// character is sent.
#pragma once

#include <cstdint>
#include <string_view>

// Plays a modem string; returns once the last byte is queued or pause elapsed.
void SendModemString(std::string_view s);
// Drops DTR for a second, with the note on the dialing screen's activity line.
void InternalHangup();
// Hangs up with the configured string (and DTR) until the carrier is gone;
// ends the run with code 26 when it is still there after the allowed attempts.
void HangupSequence();

// The run's hang-up attempt counter (8-bit, 0 at program start).
uint8_t& HangupCounter();
