// The door's "/M" run. It walks TAG's user file and takes every entry of a deleted user out
// of the trashcan list, so that the phone number of a deleted account can be validated again.
// The list is read once and its entries indexed by user number; removals are written out
// through a work file renamed over the list, at least once a second and at the end (after an
// abort too), so the list is never missing or half-written and its cost grows with its size,
// not with its size times the number of removals (the list's side is trashcan/trashcan_window.h).
#include "maintenance/maintenance.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "bbsdata/tag_files.h"
#include "common/config_record.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/list_lock.h"
#include "platform/dos/paths.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "records/records.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "trashcan/status_line.h"
#include "trashcan/trashcan_list.h"
#include "trashcan/trashcan_window.h"
#include "trashcan/upkeep_run.h"

namespace {

constexpr uint8_t kCompleteAttr = 0x1E;
constexpr uint8_t kIntensity = 0x08;
constexpr unsigned kPausePollMs = 1;

constexpr std::string_view kColumnHeader =
    "   Users Real Name               User#   Status:Active/Searching/Match   ";

// The keys are looked at once before each record. A key that ends a pause is left waiting,
// so it is read (and acted on) before the record after the one it lets through.
struct Keys {
    bool paused = false;
    bool aborted = false;
};

// While paused, whileWaiting runs on every turn (removals made before the pause still reach
// the disk within their second).
template <typename WhileWaiting>
void PollKeys(Keys& keys, int processed, int total, WhileWaiting whileWaiting) {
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
        whileWaiting();
        Delay(kPausePollMs);
    }
}

// How many user records are read at a time.
constexpr std::size_t kUserBlockRecords = 1024;

// The deleted users as a first read of the user file finds them.
DeletedUsers FindDeletedUsers(const std::string& userFile, int total) {
    DeletedUsers deleted;
    RecordFile users(sizeof(UserRecord));
    if (users.Open(userFile, Door().FileShareMode) != kDosOk || users.Seek(1) != kDosOk)
        return deleted;
    users.ReadAhead(kUserBlockRecords);
    UserRecord user;
    for (int position = 1; position <= total && users.Read(&user) == kDosOk; ++position)
        if (user.RecordNumber == 0) deleted.emplace_back(position, user.RealName.str());
    users.Close().Ignore();  // records are written through: a failed close loses nothing
    return deleted;
}

// Takes the deleted user's entries out of the list, each shown and (once written) logged in
// list order.
void RemoveEntriesOf(const UserRecord& user, int position, const std::string& listName,
                     MaintenanceTotals& totals, TrashcanListWindow& list) {
    const std::string realName = user.RealName.str();
    for (std::size_t index : list.EntriesOf(realName, position)) {
        list.Remove(index, {"The following line was removed from " + listName,
                            std::string(list.Line(index))});
        ++totals.Removed;
        ConsoleWriteLine(UpkeepUserLine(realName, "MATCH", "   Removed From Trashcan"));
    }
}

void ShowAndLogTotals(const MaintenanceTotals& totals) {
    const TotalsLine lines[] = {{"Total Users Removed", totals.Removed},
                                kTotalsBlank,
                                {"Total Active Users", totals.Active},
                                {"Total Deleted Users", totals.Deleted},
                                kTotalsRule,
                                {"Total User Records", totals.Processed}};
    LogTotals(lines);
    ShowTotals(lines);
    ConsoleWrite('\a');
}

}  // namespace

MaintenanceTotals RemoveDeletedUsers(const std::string& userFile, const std::string& listName,
                                     const std::string& temporaryName) {
    MaintenanceTotals totals;
    RecordFile users(sizeof(UserRecord));
    if (users.Open(userFile, Door().FileShareMode) != kDosOk)
        HaltOnTagFile(kExitUserFile, Door().Status, userFile);
    const int64_t records = users.RecordCount();
    if (records < 0) RunTimeError(kIoReadError, "size", userFile);
    totals.Total = records > 0 ? static_cast<int>(records - 1) : 0;
    if (users.Seek(1) != kDosOk) Halt(kExitUserFile);

    SetCursorShape(14, 0);
    Keys keys;
    TrashcanListWindow list(listName, temporaryName, FindDeletedUsers(userFile, totals.Total));
    users.ReadAhead(kUserBlockRecords);
    const auto writeOutWhenDue = [&list] {
        if (list.WriteOutDue()) list.WriteOut();
        list.WakeForWriteOut();
    };
    for (int position = 1; position <= totals.Total && !keys.aborted; ++position) {
        UserRecord user;
        if (users.Read(&user) != kDosOk) RunTimeError(kIoReadError, "read", userFile);
        PollKeys(keys, totals.Processed, totals.Total, writeOutWhenDue);
        ++totals.Processed;
        StatusLine(totals.Processed, totals.Total, kMaintenanceKeys, kStatusRunningAttr);

        if (user.RecordNumber != 0) {
            SetTextAttr(TextAttr() | kIntensity);
            ConsoleWriteLine(UpkeepUserLine(user.RealName.str(),
                                            PadRight(IntToText(user.RecordNumber), 5),
                                            "   Active User Account"));
            ++totals.Active;
        } else {
            ++totals.Deleted;
            SetTextAttr(TextAttr() & ~kIntensity);
            ConsoleWriteLine(
                UpkeepUserLine(user.RealName.str(), "-----", "   Searching Phone Listing"));
            RemoveEntriesOf(user, totals.Processed, listName, totals, list);
        }
        writeOutWhenDue();
    }
    // Also after an abort: every removal shown goes to disk before the totals.
    list.WriteOut();
    users.Close().Ignore();  // records are written through: a failed close loses nothing
    return totals;
}

void TrashcanMaintenance() {
    DoorState& door = Door();
    const uint8_t startAttr = TextAttr();
    door.MaintenanceMode = true;
    HoldLogOpen();

    ShowListScreen("Verdex Trashcan Maintenance Utility",
                   "*** Removes ALL deleted users out of the TrashPhone List ***", kColumnHeader);

    ConsoleWriteLine("     Initilizing " + JoinPath(door.StartDirectory, kConfigFileName));
    LoadConfig(door.Config, door.TimeoutSeconds, door.FileShareMode, &door.LastDosError);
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
    if (!FileExists(userFile, door.LastDosError))
        HaltOnTagFile(kExitUserFile, door.Status, userFile);

    // One upkeep run over a list at a time (another /M, the list builder). The doors never
    // wait for this, only for a write-out.
    ListLock upkeep;
    TakeUpkeepLock(upkeep, listName);

    const MaintenanceTotals totals =
        RemoveDeletedUsers(userFile, listName, std::string(kTrashcanTemporaryName));

    WriteScreenRow(kScreenRows,
                   Center(" Maintenance Complete, Thank You for using Verdex! ", kScreenColumns),
                   kCompleteAttr);
    ShowAndLogTotals(totals);
    EndUpkeepRun(startAttr);
}
