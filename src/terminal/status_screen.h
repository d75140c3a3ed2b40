// The SysOp's view while a caller is on line: the status bars in rows 1-2 and 24-25, the
// full-screen dialing display with its SysOp keys, and the seconds clock every time limit of
// the run is measured with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video.h"  // PutStatusText writes the bars

// The dialer's state, one per run; the SysOp keys on the dialing screen change it too.
struct DialState {
    uint8_t Attempt = 0;          // current attempt, 1 when dialing starts
    bool AbortRequest = false;    // ESC: stop at the dialer's next check
    bool RecycleRequest = false;  // F1: start the next cycle without charging an attempt
    bool Connected = false;       // the latest reply meant a connection
    uint8_t TroubleCount = 0;     // replies showing the modem was not ready
    uint16_t TimeoutCount = 0;    // listening polls, two per poll
    std::string ResultText;       // printable characters of the latest reply (<= 255)
    uint8_t ReplyCode = 0;        // ResultText read as a decimal number
    bool ReplyCodeError = false;  // ResultText was not one decimal number
};

// The run's one dialer state.
DialState& Dial();
// Back to the state at program start (tests).
void ResetDialState();

// Days since 1 January 1990 (day 0), leap days included.
uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year);
// DayNumber(today) * 86400 + seconds of the day; only differences of it are used.
int32_t NowSeconds();
// Seconds the caller has left: MinutesAllowed * 60 + StartTime - NowSeconds.
int32_t TimeLeftSeconds();
// TimeLeftSeconds div 60, truncated toward zero.
int16_t TimeLeftMinutes();
// Ends the run with code 11 on inactivity or time used up; else redraws the online bars.
void CheckTimers();
// Rows 1, 2, 24 and 25 while the caller is on line; ends the run with code 12 without carrier.
void DrawOnlineStatus();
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
