// The seconds clock every time limit of the run is measured with, and the timers it
// enforces: the inactivity limit and the caller's time left.
#pragma once

#include <cstdint>

// Days since 1 January 1990 (day 0), leap days included.
uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year);

// DayNumber(today) * 86400 + seconds of the day; only differences of it are used.
int32_t NowSeconds();

// Seconds the caller has left at a reading of NowSeconds: MinutesAllowed * 60 + StartTime - now.
int32_t TimeLeftSecondsAt(int32_t now);

// Seconds the caller has left: MinutesAllowed * 60 + StartTime - NowSeconds.
int32_t TimeLeftSeconds();

// TimeLeftSeconds div 60, truncated toward zero.
int16_t TimeLeftMinutes();

// Ends the run with code 11 on inactivity or time used up; else redraws the online bars.
void CheckTimers();
