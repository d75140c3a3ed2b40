// Inside the platform layer only: how the console, the keyboard and the delay reach the
// local screen (renderer.cpp), the one place that talks to the terminal through curses.
#pragma once

#include <chrono>
#include <cstdint>

using ScreenClock = std::chrono::steady_clock;

// A byte the console wrote: it joins the transcript when the screen is not drawn.
void ScreenConsoleByte(uint8_t c);
// The end of one console write: the transcript bytes it made go to standard output together.
void ScreenConsoleFlush();
// The console is about to write somewhere its text stream did not lead to (another row,
// back over its row, the next row after a wrap): the transcript starts a new line, unless
// it is at the start of one.
void ScreenConsoleNewRow();

// The console's BEL and the speaker: the terminal bell while the screen is drawn.
void ScreenBell();

// Called by whatever waits, with the moment its wait ends: brings the terminal up to date
// when the screen changed and a refresh is due (at most about 60 a second), waiting for the
// due moment when it falls inside the wait, and flushes the transcript.
void ScreenService(ScreenClock::time_point until);

// When the screen next wants ScreenService: a change waiting for its refresh, or the
// transcript's flush (time_point::max() when nothing is pending).
ScreenClock::time_point ScreenDue();

// True when keys are read from the terminal through curses.
bool ScreenReadsKeys();

// One key through curses, waiting up to timeoutMs (-1: for ever). Answers 1 with key set
// to the BIOS key word, 0 when none came, -1 when the terminal's input has ended.
int ScreenReadKey(int timeoutMs, uint16_t& key);
