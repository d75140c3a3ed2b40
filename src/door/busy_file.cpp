// The busy file. It is made exclusively and held by the run that made it for as long as that
// run lives, so of several nodes started at once exactly one gets in, and a node that was
// killed or lost its power keeps nobody out: the next door finds the file nobody holds, says
// so in the log and takes it over. Only the run that made the file removes it.
#include "door/busy_file.h"

#include <unistd.h>

#include <string>

#include "common/text.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/dos/held_file.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/door_state.h"

namespace {

HeldFile g_busy;

std::string BusyFileName(std::string_view dir) {
    return JoinPath(dir, kBusyFileName);
}

bool BusyLinesLogged() {
    return Door().Config.LogLevel >= 2;
}

// The first line is what the file always said; the second names its door for the SysOp and
// for the run that may one day take it over.
std::string BusyFileContent() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return "Verdex Busy File...\r\nNode PID " + IntToText(static_cast<int32_t>(getpid())) + " on " +
           std::string(host) + "\r\n";
}

// Who made a busy file taken over, as its second line says, shown printable.
std::string FormerDoor(const std::string& content) {
    const std::size_t start = content.find('\n');
    if (start == std::string::npos) return "unknown";
    std::string line;
    for (std::size_t i = start + 1; i < content.size() && content[i] != '\r' && content[i] != '\n';
         ++i) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        line.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return line.empty() ? "unknown" : line;
}

}  // namespace

bool BusyFileExists(std::string_view dir) {
    return HeldFileInUse(BusyFileName(dir));
}

bool ClaimBusyFile(std::string_view dir) {
    const std::string name = BusyFileName(dir);
    HeldFileClaim claim;
    if (ClaimHeldFile(name, BusyFileContent(), g_busy, claim) != kDosOk)
        RunTimeError(kIoCreateError, "creating", name);
    if (claim.tookOver)
        LogLine("Busy File of a node that is gone taken over: " + FormerDoor(claim.leftBehind));
    if (!claim.claimed) return false;
    if (BusyLinesLogged()) {
        ConsoleWriteLine("Verdex Busy File Created...");
        LogLine("Verdex Busy File Created...");
    }
    return true;
}

bool OwnsBusyFile() {
    return g_busy.fd >= 0;
}

void RemoveBusyFile() {
    if (!OwnsBusyFile()) return;
    const uint16_t result = ReleaseHeldFile(g_busy);
    if (!BusyLinesLogged()) return;
    LogLine(result == kDosOk ? "Verdex Busy File Deleted..."
                             : "ERROR Removing the Verdex Busy File...");
}
