// The activity log (ConfigRecord.LogFile), the error log (Verdex.Err in the start directory)
// and their buffer. Both the door and the trashcan list builder log through these, with the
// configuration and start directory held in Door() (the list builder fills the same fields).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/counted_string.h"

class TextWriter;

// The buffer of activity-log lines not yet written, and the error log's per-run heading flag.
struct LogState {
    std::array<CountedString<80>, 5> LogBuffer;  // slots 1..5 are LogBuffer[0..4]
    uint8_t NextSlot = 1;                        // slot the next line goes into
    bool ErrorLogStarted = false;                // this run has written its error-log heading
    // An upkeep run's held log (HoldLogOpen): the open file and the lines gathered for it.
    bool Holding = false;
    std::string HeldLines;
    std::shared_ptr<TextWriter> HeldFile;
};

// Name of the error log inside the start directory.
inline constexpr std::string_view kErrorLogName = "Verdex.Err";

// Empties all five slots and sets the next slot to 1.
void EmptyLogBuffer();

// Keeps the first 80 characters of text in the next slot, then FlushLog.
void LogLine(std::string_view text);

// Writes the buffer out once the next slot has reached 5; otherwise does nothing.
void FlushLog();

// Writes every buffered line now (the exit handler's forced write-out).
void ForceFlushLog();

// For the long upkeep runs (/M, the builder): from now on the activity log stays open to the
// end of the run. The lines FlushLog would write gather in memory and reach the file in one
// write at WriteHeldLog (called at each write-out of the run's list) and at ForceFlushLog;
// the lines and their order are what they would have been.
void HoldLogOpen();
// Writes the lines gathered for the held log (nothing when the log is not held).
void WriteHeldLog();

// Appends text whole to the error log, under this run's heading.
void ErrorLogLine(std::string_view text);

// The four header lines of a run's block in the activity log.
void LogRunHeader();

// The five box lines of a new log's header (without the empty line that follows them).
std::array<std::string, 5> LogHeaderBox(std::string_view title);

// The 67-character titles of the two header boxes.
std::string ActivityLogTitle();
std::string ErrorLogTitle();
