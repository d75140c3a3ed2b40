// The local copy of what the caller is sent: with ANSI on, the common ANSI sequences in
// it become cursor moves, colour changes and clears on the local text window, so the
// SysOp sees roughly what the caller sees. Nothing here goes to the caller.
#pragma once

#include <cstdint>
#include <string>

// Shows one byte on the local screen: through the ANSI interpreter when the caller has
// ANSI (DoorState AnsiEnabled), otherwise written to the console unchanged.
void ShowLocalChar(char c);

// Feeds one byte to the ANSI interpreter (whatever the ANSI setting).
void AnsiLocalChar(char c);

// The interpreter's state, kept for the whole run; a sequence may be split over any
// number of calls.
struct AnsiState {
    std::string buffer;        // ESC, "[", parameters; at most 40 characters, final not kept
    uint8_t boldAdder = 0;     // 0 or 8, added to later foreground colours
    bool inQuotes = false;     // collecting a quoted string inside a sequence
    uint8_t targetColumn = 0;  // last cursor-position sequence
    uint8_t targetRow = 0;
    uint8_t savedColumn = 0;  // stored by ESC[s
    uint8_t savedRow = 0;
};
constexpr uint8_t kAnsiDefaultAttr = 0x0F;  // restored by SGR 0 and erase-screen
constexpr std::size_t kAnsiBufferSize = 40;

const AnsiState& LocalAnsiState();
// For tests: back to the initial state.
void ResetAnsiState();
