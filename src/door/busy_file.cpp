// The busy file: its existence alone keeps a second node out while one node runs the door.
// Test and creation are two steps and nothing locks the file; it is an advisory interlock.
#include "door/busy_file.h"

#include <string>

#include "common/file_queries.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/door_state.h"

namespace {

std::string BusyFileName(std::string_view dir) {
    return JoinPath(dir, kBusyFileName);
}

bool BusyLinesLogged() {
    return Door().Config.LogLevel >= 2;
}

}  // namespace

bool BusyFileExists(std::string_view dir) {
    return FileExists(BusyFileName(dir), Door().LastDosError);
}

void CreateBusyFile(std::string_view dir) {
    const std::string name = BusyFileName(dir);
    if (FileExists(name, Door().LastDosError)) return;
    TextWriter file;
    if (file.Create(name) != kDosOk) RunTimeError(kIoCreateError, "creating", name);
    if (file.WriteLine("Verdex Busy File...") != kDosOk) {
        RunTimeError(kIoWriteError, "writing to", name);
    }
    const uint16_t closed = file.Close();
    if (!BusyLinesLogged()) return;
    if (closed == kDosOk) {
        ConsoleWriteLine("Verdex Busy File Created...");
        LogLine("Verdex Busy File Created...");
    } else {
        LogLine("<I/O> Error Creating the Verdex Busy File...");
    }
}

void RemoveBusyFile(std::string_view dir) {
    // Created anew before it is deleted, so an absent file is no failure.
    const std::string name = BusyFileName(dir);
    TextWriter file;
    uint16_t result = file.Create(name);
    if (result == kDosOk) result = file.Close();
    if (result == kDosOk) result = DeleteFile(name);
    if (!BusyLinesLogged()) return;
    LogLine(result == kDosOk ? "Verdex Busy File Deleted..."
                             : "ERROR Removing the Verdex Busy File...");
}
