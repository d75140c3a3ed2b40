// The door's "/M" run. It walks TAG's user file and takes every entry of a deleted user out
// of the trashcan list, so that the phone number of a deleted account can be validated again.
// Each removal rewrites the list through a work file that is then renamed over it: the list
// is never missing, and after an abort every removal already shown is on disk.
#include "maintenance/maintenance.h"

#include <optional>
#include <vector>

#include "bbsdata/tag_files.h"
#include "common/config_record.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "records/records.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "trashcan/status_line.h"
#include "trashcan/trashcan_list.h"

namespace {

constexpr uint8_t kCompleteAttr = 0x1E;
constexpr uint8_t kIntensity = 0x08;
constexpr unsigned kPausePollMs = 1;

constexpr std::string_view kColumnHeader =
    "   Users Real Name               User#   Status:Active/Searching/Match   ";

std::string UserLine(std::string_view realName, std::string_view number, std::string_view status) {
    return PadRight("      " + std::string(realName), 35) + " " + std::string(number) +
           std::string(status);
}

std::string Count(int n) {
    return PadLeft(IntToText(n), 4);
}

// The keys are looked at once before each record. A key that ends a pause is left waiting,
// so it is read (and acted on) before the record after the one it lets through.
struct Keys {
    bool paused = false;
    bool aborted = false;
};

void PollKeys(Keys& keys, int processed, int total) {
    if (KeyPressed()) {
        const char key = UpperCase(static_cast<char>(ReadKey()));
        if (key == ' ')
            keys.paused = !keys.paused;
        else if (key == kCharEsc)
            keys.aborted = true;
        return;
    }
    if (!keys.paused) return;
    while (!KeyPressed() && !KeyboardInputEnded()) {
        StatusLine(processed, total, kMaintenancePausedKeys, kStatusPausedAttr);
        Delay(kPausePollMs);
    }
}

// The list as it was read: every line followed by CR LF, and where each line begins. A scan
// of a large list then costs one pass over one buffer, and a rewrite one write.
struct ListText {
    std::string text;
    std::vector<std::size_t> starts;  // one per line, then the end of the text

    int Lines() const { return static_cast<int>(starts.size()) - 1; }
    // Line i (0-based) without its line end.
    std::string_view Line(int i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i] - 2);
    }
    // Takes out line i (0-based) with its line end.
    void Remove(int i) {
        const std::size_t from = starts[i];
        const std::size_t length = starts[i + 1] - from;
        text.erase(from, length);
        starts.erase(starts.begin() + i);
        for (std::size_t k = i; k < starts.size(); ++k) starts[k] -= length;
    }
};

ListText ReadList(const std::string& listName) {
    TextReader in;
    if (in.Open(listName) != kDosOk) RunTimeError(kIoOpenError, "open", listName);
    ListText list;
    std::string line;
    while (in.ReadLine(line)) {
        list.starts.push_back(list.text.size());
        list.text += line;
        list.text += "\r\n";
    }
    if (in.Error() != kDosOk) RunTimeError(kIoReadError, "read", listName);
    in.Close();
    list.starts.push_back(list.text.size());
    return list;
}

// The list as this run last read or wrote it. Reading a list of thousands of lines for every
// deleted user would cost more than the whole rest of the run, so the copy is used again as
// long as the file still has the size it had then: a door on another node that appends an
// entry meanwhile changes the size, and the list is then read afresh.
struct ListCopy {
    ListText list;
    std::optional<uint64_t> size;  // the file's size when it held exactly list.text
};

const ListText& CurrentList(const std::string& listName, ListCopy& copy) {
    uint64_t before = 0;
    const bool sized = GetFileSize(listName, before) == kDosOk;
    if (sized && copy.size && *copy.size == before) return copy.list;
    copy.list = ReadList(listName);
    // A file with other line ends, or one that changed while it was read, is not byte for
    // byte what was kept: it is read again next time.
    uint64_t after = 0;
    const bool same = sized && GetFileSize(listName, after) == kDosOk && after == before &&
                      before == copy.list.text.size();
    copy.size = same ? std::optional<uint64_t>(before) : std::nullopt;
    return copy.list;
}

// Takes line number skip (1-based) out of the list: the list as it now stands, less that line,
// goes to the work file, which then replaces the list with one rename over it. The list is
// never missing, and a failure anywhere leaves the old list as it was.
void RewriteWithout(const std::string& listName, const std::string& temporaryName, int skip,
                    ListCopy& copy) {
    CurrentList(listName, copy);
    ListText& list = copy.list;
    if (skip >= 1 && skip <= list.Lines()) list.Remove(skip - 1);
    copy.size.reset();
    TextWriter out;
    if (out.Create(temporaryName) != kDosOk) RunTimeError(kIoCreateError, "create", temporaryName);
    if (out.Write(list.text) != kDosOk) RunTimeError(kIoWriteError, "write", temporaryName);
    if (out.Close() != kDosOk) RunTimeError(kIoCloseError, "close", temporaryName);
    if (ReplaceFile(temporaryName, listName) != kDosOk)
        RunTimeError(kIoRenameError, "rename", temporaryName);
    copy.size = list.text.size();
}

// Scans the whole list for the deleted user's entries and removes each one found.
void RemoveEntriesOf(const UserRecord& user, int position, const std::string& listName,
                     const std::string& temporaryName, MaintenanceTotals& totals, ListCopy& copy) {
    const std::string realName = user.RealName.str();
    const ListText* list = &CurrentList(listName, copy);
    for (int index = 0; index < list->Lines(); ++index) {
        const std::string_view line = list->Line(index);
        if (!EntryBelongsTo(line, realName, position)) continue;
        LogLine("The following line was removed from " + listName);
        LogLine(line);
        ++totals.Removed;
        ConsoleWriteLine(UserLine(realName, "MATCH", "   Removed From Trashcan"));
        // The line that followed the removed one now has its number, so the scan goes on from
        // there and finds the user's other entries in the same pass.
        RewriteWithout(listName, temporaryName, index + 1, copy);
        list = &copy.list;
        --index;
    }
}

void ShowAndLogTotals(const MaintenanceTotals& totals) {
    LogLine("Total Users Removed : " + Count(totals.Removed));
    LogLine(" ");
    LogLine("Total Active Users  : " + Count(totals.Active));
    LogLine("Total Deleted Users : " + Count(totals.Deleted));
    LogLine("                     ------");
    LogLine("Total User Records  : " + Count(totals.Processed));

    ConsoleWriteLine();
    ConsoleWriteLine("Total Users Removed : " + Count(totals.Removed));
    ConsoleWriteLine();
    ConsoleWriteLine("Total Active Users  : " + Count(totals.Active));
    ConsoleWriteLine("Total Deleted Users : " + Count(totals.Deleted));
    ConsoleWriteLine("                     ------");
    ConsoleWriteLine("Total User Records  : " + Count(totals.Processed));
    ConsoleWrite('\a');
}

}  // namespace

bool EntryBelongsTo(std::string_view line, std::string_view realName, int position) {
    // Most lines belong to someone else: a quick look at the name column spares them the
    // full column decoding.
    constexpr std::size_t kNameColumn = 21;
    if (line.size() <= kNameColumn || line.compare(kNameColumn, realName.size(), realName) != 0)
        return false;
    if (TrashcanEntryName(line) != realName) return false;
    const std::optional<int> number = TrashcanEntryUserNumber(line);
    return number && *number == position;
}

MaintenanceTotals RemoveDeletedUsers(const std::string& userFile, const std::string& listName,
                                     const std::string& temporaryName) {
    MaintenanceTotals totals;
    RecordFile users(sizeof(UserRecord));
    if (users.Open(userFile, Door().FileShareMode) != kDosOk) Halt(kExitUserFile);
    const int64_t records = users.RecordCount();
    if (records < 0) RunTimeError(kIoReadError, "size", userFile);
    totals.Total = records > 0 ? static_cast<int>(records - 1) : 0;
    if (users.Seek(1) != kDosOk) Halt(kExitUserFile);

    SetCursorShape(14, 0);
    Keys keys;
    ListCopy copy;
    for (int position = 1; position <= totals.Total && !keys.aborted; ++position) {
        UserRecord user;
        if (users.Read(&user) != kDosOk) RunTimeError(kIoReadError, "read", userFile);
        PollKeys(keys, totals.Processed, totals.Total);
        ++totals.Processed;
        StatusLine(totals.Processed, totals.Total, kMaintenanceKeys, kStatusRunningAttr);

        if (user.RecordNumber != 0) {
            SetTextAttr(TextAttr() | kIntensity);
            ConsoleWriteLine(UserLine(user.RealName.str(),
                                      PadRight(IntToText(user.RecordNumber), 5),
                                      "   Active User Account"));
            ++totals.Active;
            continue;
        }
        ++totals.Deleted;
        SetTextAttr(TextAttr() & ~kIntensity);
        ConsoleWriteLine(UserLine(user.RealName.str(), "-----", "   Searching Phone Listing"));
        RemoveEntriesOf(user, totals.Processed, listName, temporaryName, totals, copy);
    }
    users.Close();
    return totals;
}

void TrashcanMaintenance() {
    DoorState& door = Door();
    const uint8_t startAttr = TextAttr();
    door.MaintenanceMode = true;

    ShowListScreen("Verdex Trashcan Maintenance Utility",
                   "*** Removes ALL deleted users out of the TrashPhone List ***", kColumnHeader);

    ConsoleWriteLine("     Initilizing " + JoinPath(door.StartDirectory, kConfigFileName));
    LoadConfig(door.Config, door.TimeoutSeconds, door.FileShareMode);
    ConsoleWriteLine("     Initilizing " + StatusFileName(door.Config));
    LoadStatus(door.Config, door.Status, door.FileShareMode);
    LogRunHeader();
    const std::string listName = door.Config.TrashcanList.str();
    LogLine("Running Maintenance on " + listName);

    if (!FileExists(listName, door.LastDosError)) {
        ConsoleWriteLine("ERROR accessing " + listName);
        LogLine("Error accessing " + listName);
        Halt(kExitNormal);
    }
    const std::string userFile = LocateTagFile(door.Status, TagFile::User);
    if (!FileExists(userFile, door.LastDosError)) Halt(kExitUserFile);

    const MaintenanceTotals totals = RemoveDeletedUsers(
        userFile, listName, JoinPath(door.StartDirectory, kTrashcanTemporaryName));

    WriteScreenRow(kScreenRows,
                   Center(" Maintenance Complete, Thank You for using Verdex! ", kScreenColumns),
                   kCompleteAttr);
    ShowAndLogTotals(totals);
    SetCursorShape(6, 7);
    ViewingPause(3000);

    ViewingPause(1000);
    SetTextAttr(startAttr);
    Halt(kExitNormal);
}
