// NUISANCE.LST and USERABRT.LST: append-only text lists in the start directory. A line counts
// for a number or a name when its first field is that number or name, whole; the SysOp prunes
// the lists by hand.
#include "bbsdata/nuisance.h"

#include <algorithm>

#include "bbsdata/caller_update.h"
#include "bbsdata/phone_form.h"
#include "bbsdata/tag_files.h"
#include "common/date_time.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "run/shared_list.h"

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
    // Nodes append to the same list; the header of a new one is written once.
    ListLock lock;
    LockSharedList(lock, fileName);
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

// The number field of a nuisance entry: what stands before the two spaces that follow it.
std::string NuisanceEntryNumber(std::string_view line) {
    const std::size_t end = std::min(line.find("  "), line.size());
    return TrimTrailing(' ', line.substr(0, end));
}

bool IsDigitAt(std::string_view text, std::size_t pos) {
    return pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
}

bool DigitsAt(std::string_view text, std::size_t pos, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!IsDigitAt(text, pos + i)) return false;
    return true;
}

// The name field of a user-abort entry: the line without the time and date that end it and
// without the padding before them. Either may be missing from a line written by hand.
std::string UserAbortEntryName(std::string_view line) {
    std::string rest = TrimTrailing(' ', line);
    std::size_t n = rest.size();
    if (n >= 8 && rest[n - 3] == ':' && rest[n - 6] == ':' && DigitsAt(rest, n - 8, 2) &&
        DigitsAt(rest, n - 5, 2) && DigitsAt(rest, n - 2, 2))
        rest = TrimTrailing(' ', rest.substr(0, n - 8));
    // "MM/DD/" and two or three year digits (three from 2000 on).
    n = rest.size();
    const std::size_t slash = rest.rfind('/');
    if (slash != std::string::npos && slash >= 5 && n - slash - 1 >= 2 && n - slash - 1 <= 3 &&
        DigitsAt(rest, slash + 1, n - slash - 1) && rest[slash - 3] == '/' &&
        DigitsAt(rest, slash - 5, 2) && DigitsAt(rest, slash - 2, 2))
        rest = TrimTrailing(' ', rest.substr(0, slash - 5));
    return rest;
}

// A name as it is written into a list: its control bytes shown, so that it stays one line.
std::string ListedName(std::string_view name) {
    return ShownControls(name);
}

template <typename FieldOf>
int CountLinesWithField(const std::string& fileName, const std::string& wanted, FieldOf field) {
    // An empty field is nobody's: a caller without a name is never counted.
    if (wanted.empty()) return 0;
    TextReader list;
    if (list.Open(fileName) != kDosOk) return 0;
    int count = 0;
    std::string line;
    while (list.ReadLine(line))
        if (field(line) == wanted) ++count;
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
                              PadRight(ListedName(Door().Caller.RealName.str()), 30) + " " +
                              DateText("S") + "   " + TimeText();
    if (AppendEntry(InStartDirectory(kNuisanceFile), NuisanceListHeader(), entry))
        return std::string(number) + " Written to NUISANCE.LST";
    return "Error Closing " + InStartDirectory("NUISANCE.LST");
}

int NuisanceCount(std::string_view number) {
    // Both sides in one grouping, so an entry written as '1-404-5551212' is the same number.
    return CountLinesWithField(
        InStartDirectory(kNuisanceFile), CanonicalListNumber(TrimTrailing(' ', number)),
        [](std::string_view line) { return CanonicalListNumber(NuisanceEntryNumber(line)); });
}

void LowerNuisanceLevel() {
    DoorState& door = Door();
    EnsureUserFileOpens();
    const uint8_t level = door.Config.NuisanceSl;
    if (WriteCallerChanges([&](UserRecord& user) { user.SL = level; }) != kDosOk) {
        const std::string userFile = LocateTagFile(door.Status, TagFile::User);
        LogLine("Unable to Write Changes to User.lst, Users SL unchanged.");
        HaltOnTagFile(kExitUserUpdate, door.Status, userFile);
    }
    LogLine(door.Caller.RealName.str() + " #" + UserNumberAsTyped() + " Lowered to SL of [" +
            IntToText(door.Caller.SL) + "]");
}

std::string AddUserAbort(std::string_view realName) {
    const std::string entry =
        PadRight(ListedName(realName), 30) + DateText("S") + "  " + TimeText();
    if (AppendEntry(InStartDirectory(kUserAbortFile), UserAbortListHeader(), entry))
        return std::string(realName) + " added to USERABRT.LST";
    return "Error Closing " + InStartDirectory("USERABRT.LST");
}

int UserAbortCount(std::string_view realName) {
    return CountLinesWithField(InStartDirectory(kUserAbortCountedAs),
                               TrimTrailing(' ', ListedName(realName)), UserAbortEntryName);
}
