// The full-screen dialing display and the SysOp keys that steer the dialer from it.
#pragma once

#include <cstdint>

#include "callback/dial_state.h"

// Rows 23 and 24 of the dialing screen.
void DrawDialStatus();
// Acts on every local key waiting on the dialing screen (F1, F2, F3, F7, F8, ESC).
void HandleDialKeys();

// The 80x25 dialing screen as (character, attribute) byte pairs.
const uint8_t* DialScreenImage();
constexpr int kDialScreenImageSize = 4000;

// The dialer ShowDialScreen hands over to once the screen is up.
using DialerProc = void (*)();
void SetCallbackDialer(DialerProc dialer);
// Shows the dialing screen, then runs the callback dialer until it returns.
void ShowDialScreen();
