// The transcript of the local screen: without a terminal, the console's bytes go to standard
// output as UTF-8, CR LF line ends, in one write for each console write.
#pragma once

#include <cstdint>

#include "platform/host/timing.h"  // ScreenClock

// A byte the console wrote: it joins the transcript when the screen is not drawn.
void ScreenConsoleByte(uint8_t c);
// The end of one console write: the transcript bytes it made go to standard output together.
void ScreenConsoleFlush();
// The console is about to write somewhere its text stream did not lead to (another row,
// back over its row, the next row after a wrap): the transcript starts a new line, unless
// it is at the start of one.
void ScreenConsoleNewRow();

// Inside the renderer: standard output is flushed when the transcript has waited long
// enough, or the wait until `until` is long enough to be worth it.
void FlushTranscriptWhenDue(ScreenClock::time_point now, ScreenClock::time_point until);
// When the transcript next wants a flush (time_point::max() when nothing waits).
ScreenClock::time_point TranscriptDue();
// Flushes what the transcript wrote to standard output now (nothing while captured).
void FlushTranscript();
// Ends the transcript of a run without a terminal with a line end, as a text file ends
// (nothing while captured).
void EndTranscript();
