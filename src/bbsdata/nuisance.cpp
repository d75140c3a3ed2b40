// NUISANCE.LST and USERABRT.LST: append-only text lists in the start directory. A line counts
// for a number or a name when it begins with it; the SysOp prunes the lists by hand.
#include "bbsdata/nuisance.h"

#include "bbsdata/caller_update.h"
#include "bbsdata/tag_files.h"
#include "common/date_time.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"

namespace {

constexpr std::string_view kNuisanceFile = "Nuisance.lst";
constexpr std::string_view kUserAbortFile = "USERABRT.LST";
constexpr std::string_view kUserAbortCountedAs = "UserAbrt.Lst";

std::vector<std::string> ListHeader(std::string_view title, std::string_view heading) {
    std::vector<std::string> lines;
    for (const std::string& line : LogHeaderBox(title)) lines.push_back(line);
    lines.emplace_back();
    lines.push_back(std::string(79, '-'));
    lines.emplace_back(heading);
    lines.push_back(std::string(79, '-'));
    return lines;
}

std::string InStartDirectory(std::string_view name) {
    return JoinPath(Door().StartDirectory, name);
}

// Appends one entry, starting the list with its header when it does not exist yet. Only a
// missing list is created: one that exists but refuses the append ends the run, so its entries
// are never lost to a fresh file. Answers whether the close succeeded.
bool AppendEntry(const std::string& fileName, const std::vector<std::string>& header,
                 const std::string& entry) {
    TextWriter list;
    bool created = false;
    if (list.AppendOrCreate(fileName, created) != kDosOk)
        RunTimeError(kIoOpenError, "open for appending", fileName);
    if (created)
        for (const std::string& line : header)
            if (list.WriteLine(line) != kDosOk) RunTimeError(kIoWriteError, "write", fileName);
    if (list.WriteLine(entry) != kDosOk) RunTimeError(kIoWriteError, "write", fileName);
    return list.Close() == kDosOk;
}

int CountLinesBeginning(const std::string& fileName, std::string_view start) {
    // An empty text begins no line: a caller without a name is never counted.
    if (start.empty()) return 0;
    TextReader list;
    if (list.Open(fileName) != kDosOk) return 0;
    int count = 0;
    std::string line;
    while (list.ReadLine(line))
        if (line.compare(0, start.size(), start) == 0) ++count;
    list.Close();
    return count;
}

}  // namespace

std::vector<std::string> NuisanceListHeader() {
    return ListHeader("       Verdex \"Nuisance Phone\" Log  -  Verdex v1.01S Standard      ",
                      "Phone #         User REAL Name                   Date       Time    ");
}

std::vector<std::string> UserAbortListHeader() {
    return ListHeader(
        "         Verdex \"User Abort List\"  -  Verdex v1.01 Standard        ",
        "Users REAL Name                 Date      Time                                 ");
}

std::string AddNuisance(std::string_view number) {
    const std::string entry = PadRight(number, 14) + "  " +
                              PadRight(Door().Caller.RealName.str(), 30) + " " + DateText("S") +
                              "   " + TimeText();
    if (AppendEntry(InStartDirectory(kNuisanceFile), NuisanceListHeader(), entry))
        return std::string(number) + " Written to NUISANCE.LST";
    return "Error Closing " + InStartDirectory("NUISANCE.LST");
}

int NuisanceCount(std::string_view number) {
    return CountLinesBeginning(InStartDirectory(kNuisanceFile), number);
}

void LowerNuisanceLevel() {
    DoorState& door = Door();
    EnsureUserFileOpens();
    door.Caller.SL = door.Config.NuisanceSl;
    if (WriteCallerRecord(door.Status, door.UserNumber, door.Caller, door.FileShareMode) !=
        kDosOk) {
        const std::string userFile = LocateTagFile(door.Status, TagFile::User);
        LogLine("Unable to Write Changes to User.lst, Users SL unchanged.");
        HaltOnTagFile(kExitUserUpdate, door.Status, userFile);
    }
    LogLine(door.Caller.RealName.str() + " #" + UserNumberAsTyped() + " Lowered to SL of [" +
            IntToText(door.Caller.SL) + "]");
}

std::string AddUserAbort(std::string_view realName) {
    const std::string entry = PadRight(realName, 30) + DateText("S") + "  " + TimeText();
    if (AppendEntry(InStartDirectory(kUserAbortFile), UserAbortListHeader(), entry))
        return std::string(realName) + " added to USERABRT.LST";
    return "Error Closing " + InStartDirectory("USERABRT.LST");
}

int UserAbortCount(std::string_view realName) {
    return CountLinesBeginning(InStartDirectory(kUserAbortCountedAs), realName);
}
