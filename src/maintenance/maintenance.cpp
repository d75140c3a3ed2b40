// The door's "/M" run. It walks TAG's user file and takes every entry of a deleted user out
// of the trashcan list, so that the phone number of a deleted account can be validated again.
// The list is read once and its entries indexed by user number; removals are written out
// through a work file renamed over the list, at least once a second and at the end (after an
// abort too), so the list is never missing or half-written and its cost grows with its size,
// not with its size times the number of removals.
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

// Removals are gathered and written out together: at least once a second while any are waiting,
// and at the end. A crash loses at most the last second's removals, never the list.
constexpr int64_t kWriteOutMs = 1000;

// The list as this run holds it: the file's bytes as last read or written, where each line
// begins (a line keeps the line end it had: CR LF, LF, or none on a last line, so a rewrite
// gives back every kept byte), which lines are taken out, and behind the last line what lies
// from a Ctrl-Z on, which no reader sees and the rewrite keeps as it was. An index from the
// user-number column to the lines holding it finds a deleted user's entries without a scan
// of the whole list.
class TrashcanListCopy {
public:
    TrashcanListCopy(std::string listName, std::string temporaryName)
        : listName_(std::move(listName)), temporaryName_(std::move(temporaryName)) {
        if (GetFileStamp(listName_, stamp_) != kDosOk || ReadFileBytes(listName_, text_) != kDosOk)
            RunTimeError(kIoOpenError, "open", listName_);
        Parse(0);
    }

    // Takes in what another node's door appended since the list was last read or written; a
    // list that was changed otherwise is read afresh, and the removals not yet written are
    // taken out of it again.
    void Refresh() {
        FileStamp stamp;
        if (GetFileStamp(listName_, stamp) != kDosOk || stamp == stamp_) return;
        std::string bytes;
        if (ReadFileBytes(listName_, bytes) != kDosOk)
            RunTimeError(kIoReadError, "read", listName_);
        const std::size_t body = starts_.back();
        const bool appended = bytes.size() >= body && bytes.compare(0, body, text_, 0, body) == 0;
        text_ = std::move(bytes);
        stamp_ = stamp;
        if (appended) {
            // A door appends behind the last line, over a Ctrl-Z at the end.
            Parse(Lines());
            return;
        }
        starts_.clear();
        removed_.clear();
        Parse(0);
        for (const Removal& removal : pending_) TakeOutLineLike(removal.raw);
    }

    // The lines of the user at that position whose name column is his name, in list order.
    std::vector<int> EntriesOf(std::string_view realName, int position) const {
        std::vector<int> found;
        auto it = std::lower_bound(index_.begin(), index_.end(), std::pair<int, int>{position, 0});
        for (; it != index_.end() && it->first == position; ++it)
            if (!removed_[it->second] && EntryBelongsTo(Line(it->second), realName, position))
                found.push_back(it->second);
        return found;
    }

    // Line i as the readers take it.
    std::string_view Line(int i) const { return TextLineOf(Raw(i)); }

    // Takes a line out; it leaves the file with the next write-out. The log lines that report
    // it wait for that write, so the log never names a removal that is not on disk.
    void Remove(int i, std::vector<std::string> logLines) {
        removed_[i] = true;
        if (pending_.empty()) pendingSince_ = NowMilliseconds();
        pending_.push_back({std::string(Raw(i)), std::move(logLines)});
    }

    bool WriteOutDue() const {
        return !pending_.empty() && NowMilliseconds() - pendingSince_ >= kWriteOutMs;
    }

    // A pause waits for a key no longer than until the next write-out is due.
    void WakeForWriteOut() const {
        if (!pending_.empty())
            WaitDeadlineIn(static_cast<unsigned>(
                std::max<int64_t>(0, kWriteOutMs - (NowMilliseconds() - pendingSince_))));
    }

    // Writes the list without its removed lines through the work file, then logs the
    // removals it held. A failure ends the run before any of them is logged.
    void WriteOut() {
        if (pending_.empty()) return;
        Refresh();
        ReplacementFile file;
        uint16_t error = file.Create(listName_, temporaryName_);
        const int lines = Lines();
        for (int i = 0; i < lines && error == kDosOk;) {
            if (removed_[i]) {
                ++i;
                continue;
            }
            int end = i;
            while (end < lines && !removed_[end]) ++end;
            error =
                file.Write(std::string_view(text_).substr(starts_[i], starts_[end] - starts_[i]));
            i = end;
        }
        if (error == kDosOk) error = file.Write(std::string_view(text_).substr(starts_.back()));
        if (error == kDosOk) error = file.Commit();
        if (error != kDosOk)
            RunTimeError(file.FailureCode(), file.FailureOperation(), file.TemporaryPath());
        Compact();
        if (GetFileStamp(listName_, stamp_) != kDosOk) stamp_ = {};
        const std::vector<Removal> done = std::move(pending_);
        pending_.clear();
        for (const Removal& removal : done)
            for (const std::string& line : removal.log) LogLine(line);
    }

private:
    struct Removal {
        std::string raw;
        std::vector<std::string> log;
    };

    int Lines() const { return static_cast<int>(starts_.size()) - 1; }
    std::string_view Raw(int i) const {
        return std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i]);
    }

    // Cuts text_ into lines from the end of line `from` on (all of it for 0); text that goes
    // on a last line without a line end belongs to that line.
    void Parse(int from) {
        std::size_t pos = 0;
        if (from > 0) {
            starts_.resize(static_cast<std::size_t>(from) + 1);
            pos = starts_.back();
            starts_.pop_back();
        } else {
            starts_.clear();
        }
        const std::size_t body = std::min(text_.find(kCtrlZ, pos), text_.size());
        if (from > 0 && pos > 0 && text_[pos - 1] != '\n' && pos < body) {
            const std::size_t lf = text_.find('\n', pos);
            const std::size_t next = lf == std::string::npos || lf >= body ? body : lf + 1;
            // The line end another writer gave a line that is being taken out goes with it;
            // text behind it is a line of its own.
            const std::size_t text = text_.find_first_not_of("\r\n", pos);
            const bool onlyLineEnd = text == std::string::npos || text >= next;
            if (!removed_[from - 1] || onlyLineEnd) pos = next;
        }
        while (pos < body) {
            starts_.push_back(pos);
            const std::size_t lf = text_.find('\n', pos);
            pos = lf == std::string::npos || lf >= body ? body : lf + 1;
        }
        starts_.push_back(body);
        removed_.resize(starts_.size() - 1, false);
        Reindex();
    }

    // After a write-out: the text becomes what is on disk, without the removed lines.
    void Compact() {
        std::size_t out = 0;
        std::vector<std::size_t> starts;
        const int lines = Lines();
        for (int i = 0; i < lines; ++i) {
            if (removed_[i]) continue;
            const std::size_t length = starts_[i + 1] - starts_[i];
            starts.push_back(out);
            // Kept lines only ever move toward the front.
            std::memmove(text_.data() + out, text_.data() + starts_[i], length);
            out += length;
        }
        starts.push_back(out);
        const std::size_t tail = text_.size() - starts_.back();
        std::memmove(text_.data() + out, text_.data() + starts_.back(), tail);
        text_.resize(out + tail);
        starts_ = std::move(starts);
        removed_.assign(starts_.size() - 1, false);
        Reindex();
    }

    void TakeOutLineLike(const std::string& raw) {
        for (int i = 0; i < Lines(); ++i)
            if (!removed_[i] && Raw(i) == raw) {
                removed_[i] = true;
                return;
            }
    }

    void Reindex() {
        index_.clear();
        for (int i = 0; i < Lines(); ++i) {
            const std::optional<int> number = TrashcanEntryUserNumber(Line(i));
            if (number) index_.emplace_back(*number, i);
        }
        std::sort(index_.begin(), index_.end());
    }

    std::string listName_;
    std::string temporaryName_;
    std::string text_;                 // the file as last read or written
    std::vector<std::size_t> starts_;  // where each line begins, then where the lines end
    std::vector<bool> removed_;
    std::vector<std::pair<int, int>> index_;  // (user number, line), in order
    FileStamp stamp_;
    std::vector<Removal> pending_;
    int64_t pendingSince_ = 0;
};

// Takes the deleted user's entries out of the list, each shown and (once written) logged in
// list order.
void RemoveEntriesOf(const UserRecord& user, int position, const std::string& listName,
                     MaintenanceTotals& totals, TrashcanListCopy& list) {
    const std::string realName = user.RealName.str();
    list.Refresh();
    for (int index : list.EntriesOf(realName, position)) {
        list.Remove(index, {"The following line was removed from " + listName,
                            std::string(list.Line(index))});
        ++totals.Removed;
        ConsoleWriteLine(UserLine(realName, "MATCH", "   Removed From Trashcan"));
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
    if (users.Open(userFile, Door().FileShareMode) != kDosOk)
        HaltOnTagFile(kExitUserFile, Door().Status, userFile);
    const int64_t records = users.RecordCount();
    if (records < 0) RunTimeError(kIoReadError, "size", userFile);
    totals.Total = records > 0 ? static_cast<int>(records - 1) : 0;
    if (users.Seek(1) != kDosOk) Halt(kExitUserFile);

    SetCursorShape(14, 0);
    Keys keys;
    TrashcanListCopy list(listName, temporaryName);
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
            ConsoleWriteLine(UserLine(user.RealName.str(),
                                      PadRight(IntToText(user.RecordNumber), 5),
                                      "   Active User Account"));
            ++totals.Active;
        } else {
            ++totals.Deleted;
            SetTextAttr(TextAttr() & ~kIntensity);
            ConsoleWriteLine(UserLine(user.RealName.str(), "-----", "   Searching Phone Listing"));
            RemoveEntriesOf(user, totals.Processed, listName, totals, list);
        }
        writeOutWhenDue();
    }
    // Also after an abort: every removal shown goes to disk before the totals.
    list.WriteOut();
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

    const MaintenanceTotals totals =
        RemoveDeletedUsers(userFile, listName, std::string(kTrashcanTemporaryName));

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
