// The local screen: video memory drawn on the terminal through curses (renderer.cpp, the one
// place that talks to the terminal). The programs start and stop it through the first part
// of this header (console.h brings it along); the rest is for the console, the keyboard
// and the delay inside the platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/timing.h"           // ScreenClock
#include "platform/pc/screen_drawing.h"     // ScreenCursor
#include "platform/pc/screen_transcript.h"  // the console's transcript

// Starts drawing the local screen on the terminal when standard output is one (each
// program calls it once at start; further calls do nothing). The terminal is restored at
// every end of the process (normal exit, exception, fatal signal), leaving the last
// screen visible.
void AttachLocalScreen();
// True while the screen is drawn on a terminal.
bool LocalScreenAttached();
// Sends what changed on the screen to the terminal now (the console otherwise does it at
// most about 60 times a second, from Delay and the keyboard).
void RefreshLocalScreen();
// Draws the last screen, restores the terminal and stops drawing; for code that ends the
// process on its own (a signal handler's way out). Safe to call more than once.
void DetachLocalScreen();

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
