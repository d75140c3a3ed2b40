// Giving the terminal back at every end of the process, a fatal signal's included. The
// bytes that reset the terminal are prepared ahead and the last screen is formatted into a
// fixed buffer, so a signal handler only writes bytes and resets the tty: no allocation, no
// curses.
#pragma once

#include <cstdio>

// Prepares the reset bytes for the terminal as it is now (at the attach and after a resize).
void PrepareRestoreBytes();
// Catches the signals that end a program (interrupt, quit, terminate, hang-up) where nobody
// else handles them; before curses starts, so that it leaves them to us.
void CatchEndingSignals();
// Gives the ending signals back to their earlier handlers (curses did not start).
void ReleaseEndingSignals();
// Catches the fatal signals (segment and bus faults, FPE, illegal instruction, abort): the
// terminal is given back, then the signal goes on to its earlier handler.
void CatchFatalSignals();
// Writes the last screen as text in its colours, for a terminal whose alternate screen took
// the drawn one away.
void WriteFinalScreen(std::FILE* out);
