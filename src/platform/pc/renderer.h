// The local screen: video memory drawn on the terminal through curses (renderer.cpp, the one
// place that talks to the terminal). The programs start and stop it through the first part
// of this header (console.h brings it along); the rest is for the console, the keyboard
// and the delay inside the platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/timing.h"  // ScreenClock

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
// Inside the platform: the hardware cursor as the console holds it, 0-based on the screen,
// and the scan lines of its shape. The console hands its source in (console.cpp); without
// one the cursor stays at the top left as an underline.
struct ScreenCursor {
    int x = 0;
    int y = 0;
    uint8_t start = 6;
    uint8_t end = 7;
};
void SetScreenCursorSource(ScreenCursor (*source)());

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
