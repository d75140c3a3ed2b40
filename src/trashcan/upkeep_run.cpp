// The upkeep runs' shared pieces: the upkeep lock, the user line, the totals, the end.
#include "trashcan/upkeep_run.h"

#include "common/text.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/exit_codes.h"
#include "trashcan/status_line.h"

namespace {

// Lays a counted line out as the label padded to 20, a colon and a blank, then the count
// right-aligned in 4, so counts up to 9999 line up at column 26.
std::string TotalsText(const TotalsLine& line) {
    switch (line.kind) {
        case TotalsLine::Kind::Blank:
            return {};
        case TotalsLine::Kind::Rule:
            return "                     ------";
        case TotalsLine::Kind::Count:
            break;
    }
    return PadRight(line.label, 20) + ": " + PadLeft(IntToText(line.count), 4);
}

}  // namespace

void TakeUpkeepLock(ListLock& upkeep, std::string_view listName) {
    // The first try does not wait, so the notice appears only when another run holds the lock; the
    // second call waits and replaces the result, and the check below covers both.
    DosResult locked = upkeep.TryAcquire(listName, ListLockPart::Upkeep);
    if (locked == kDosLockViolation) {
        ConsoleWriteLine("     Waiting for another upkeep run of " + std::string(listName) +
                         " to end");
        locked = upkeep.Acquire(listName, ListLockPart::Upkeep);
    }
    if (locked != kDosOk)
        RunTimeError(locked == kDosLockViolation ? kIoOpenError : kIoCreateError, "lock",
                     upkeep.Path());
}

std::string UpkeepUserLine(std::string_view realName, std::string_view number,
                           std::string_view status) {
    // Six blanks and the name fill 35 columns, so a name of up to 29 characters leaves the number
    // at column 37. The status follows the number directly, so any gap must come from the texts
    // passed in.
    return PadRight("      " + std::string(realName), 35) + " " + std::string(number) +
           std::string(status);
}

void LogTotals(std::span<const TotalsLine> lines) {
    for (const TotalsLine& line : lines)
        LogLine(line.kind == TotalsLine::Kind::Blank ? " " : TotalsText(line));
}

void ShowTotals(std::span<const TotalsLine> lines) {
    ConsoleWriteLine();
    for (const TotalsLine& line : lines) ConsoleWriteLine(TotalsText(line));
}

void EndUpkeepRun(uint8_t startAttr) {
    SetCursorShape(6, 7);
    ViewingPause(3000);

    // The start attribute comes back only after both pauses, and Halt comes last because nothing
    // after it runs.
    ViewingPause(1000);
    SetTextAttr(startAttr);
    Halt(kExitNormal);
}
