// The activity log and the error log. The activity log is buffered: lines collect in five
// slots and go out together once four have gathered (the exit handler forces out the rest),
// so a run costs the log file one open and close per four lines. The error log is written
// through at once, each run under its own heading.
#include "run/activity_log.h"

#include <string>

#include "common/date_time.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"
#include "run/door_state.h"

namespace {

constexpr char kBoxTopLeft = '\xDA';
constexpr char kBoxTopRight = '\xBF';
constexpr char kBoxBottomLeft = '\xC0';
constexpr char kBoxBottomRight = '\xD9';
constexpr char kBoxHorizontal = '\xC4';
constexpr char kBoxVertical = '\xB3';
constexpr int kBoxInner = 67;

void WriteOrFail(TextWriter& file, std::string_view line) {
    if (file.WriteLine(line) != kDosOk) RunTimeError(kIoWriteError, "writing to", file.Path());
}

void WriteHeaderBox(TextWriter& file, std::string_view title) {
    for (const std::string& line : LogHeaderBox(title)) WriteOrFail(file, line);
    WriteOrFail(file, "");
}

// Opens a log for appending; a log that does not exist yet is created with its header box.
// An existing log that cannot be opened is never recreated: that takes the run-time error path.
void OpenLog(TextWriter& file, const std::string& name, std::string_view title) {
    bool created = false;
    if (file.AppendOrCreate(name, created) != kDosOk) {
        // The reason is the failed open's (a read-only directory, say); asking whether the
        // log exists must not put its own in its place.
        const std::string reason = LastSystemErrorText();
        const bool exists = FileExists(name, Door().LastDosError);
        NoteSystemReason(reason);
        RunTimeError(exists ? kIoOpenError : kIoCreateError, "opening the log", name);
    }
    if (created) WriteHeaderBox(file, title);
}

}  // namespace

std::string ActivityLogTitle() {
    return "           Verdex Log File - Created by: Verdex Standard           ";
}

std::string ErrorLogTitle() {
    return "       Verdex \"Error\" Log  - Created by: Verdex v1.01 Standard     ";
}

std::array<std::string, 5> LogHeaderBox(std::string_view title) {
    const std::string indent(5, ' ');
    const std::string rule(kBoxInner, kBoxHorizontal);
    return {
        indent + kBoxTopLeft + rule + kBoxTopRight,
        indent + kBoxVertical + std::string(title) + kBoxVertical,
        indent + kBoxVertical + rule + kBoxVertical,
        indent + kBoxVertical + Center(kNoticeLine, kBoxInner) + kBoxVertical,
        indent + kBoxBottomLeft + rule + kBoxBottomRight,
    };
}

void EmptyLogBuffer() {
    LogState& log = Door().Log;
    for (auto& slot : log.LogBuffer) slot.assign("");
    log.NextSlot = 1;
}

void LogLine(std::string_view text) {
    LogState& log = Door().Log;
    // The index never runs past the last slot: every fifth line has forced a write-out.
    if (log.NextSlot >= 1 && log.NextSlot <= log.LogBuffer.size()) {
        // Names, numbers and file names in a line come from records and callers: a control
        // byte in them is shown, so it can neither forge a line nor reach the SysOp's terminal.
        log.LogBuffer[log.NextSlot - 1].assign(std::string_view(ShownControls(text)).substr(0, 80));
    }
    ++log.NextSlot;
    FlushLog();
}

void FlushLog() {
    LogState& log = Door().Log;
    if (log.NextSlot < 5) return;
    if (log.Holding) {
        for (const auto& slot : log.LogBuffer) {
            if (slot.empty()) continue;
            log.HeldLines += slot.str();
            log.HeldLines += "\r\n";
        }
        EmptyLogBuffer();
        return;
    }
    const std::string name = Door().Config.LogFile.str();
    TextWriter file;
    OpenLog(file, name, ActivityLogTitle());
    for (const auto& slot : log.LogBuffer) {
        if (!slot.empty()) WriteOrFail(file, slot.str());
    }
    EmptyLogBuffer();
    if (file.Close() != kDosOk) {
        ConsoleWrite('\a');
        ConsoleWriteLine("\a Error Closing your Verdex Logfile");
    }
}

void ForceFlushLog() {
    Door().Log.NextSlot = 5;
    FlushLog();
    WriteHeldLog();
}

void HoldLogOpen() {
    Door().Log.Holding = true;
}

void WriteHeldLog() {
    LogState& log = Door().Log;
    if (!log.Holding || log.HeldLines.empty()) return;
    if (!log.HeldFile) {
        auto file = std::make_shared<TextWriter>();
        OpenLog(*file, Door().Config.LogFile.str(), ActivityLogTitle());
        log.HeldFile = std::move(file);
    }
    const std::string lines = std::move(log.HeldLines);
    log.HeldLines.clear();
    if (log.HeldFile->Write(lines) != kDosOk)
        RunTimeError(kIoWriteError, "writing to", log.HeldFile->Path());
}

void ErrorLogLine(std::string_view text) {
    DoorState& door = Door();
    const std::string name = JoinPath(door.StartDirectory, kErrorLogName);
    TextWriter file;
    OpenLog(file, name, ErrorLogTitle());
    if (!door.Log.ErrorLogStarted) {
        WriteOrFail(file, "");
        WriteOrFail(
            file, "Verdex Halted with these \"ERRORS\" on " + DateText(" ") + " at " + TimeText());
        door.Log.ErrorLogStarted = true;
    }
    WriteOrFail(file, ShownControls(text));
    door.PendingIoError = file.Close();
}

void LogRunHeader() {
    LogLine(" ");
    LogLine(" Verdex v1.01 Standard - Remote Autovalidation Manager for TAG v2.6c");
    LogLine(std::string(69, '-'));
    LogLine("Door Activated on " + DateText(" ") + " at " + TimeText() + " hours.");
}
