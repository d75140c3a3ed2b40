// The door's "/M" run. It walks TAG's user file and takes every entry of a deleted user out
// of the trashcan list, so that the phone number of a deleted account can be validated again.
// The list is read once and its entries indexed by user number; removals are written out
// through a work file renamed over the list, at least once a second and at the end (after an
// abort too), so the list is never missing or half-written and its cost grows with its size,
// not with its size times the number of removals.
#include "maintenance/maintenance.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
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
#include "terminal/timers.h"
#include "trashcan/status_line.h"
#include "trashcan/trashcan_list.h"

namespace {

constexpr uint8_t kCompleteAttr = 0x1E;
constexpr uint8_t kIntensity = 0x08;
constexpr uint8_t kEsc = 27;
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
        else if (key == kEsc)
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

// Milliseconds on the DOS clock, for spacing the list's write-outs; only differences count.
int64_t ClockMs() {
    const DosDateTime now = Now();
    const int64_t day = DayNumber(now.day, now.month, now.year);
    return ((day * 24 + now.hour) * 60 + now.minute) * 60000 + now.second * 1000 +
           now.hundredths * 10;
}

// Removals are gathered and written out together: at least once a second while any wait, and
// at the end. A crash loses at most the last second's removals, never the list.
constexpr int64_t kWriteOutMs = 1000;

// The list as this run holds it: every line with the line end it had (CR LF, LF, or none on
// a last line), so a rewrite gives back every kept byte; the lines that are taken out; and
// what lies behind a Ctrl-Z, which no reader sees and the rewrite keeps as it was. An index
// from the user-number column to the lines holding it finds a deleted user's entries without
// a scan of the whole list.
class TrashcanListCopy {
public:
    TrashcanListCopy(std::string listName, std::string temporaryName)
        : listName_(std::move(listName)), temporaryName_(std::move(temporaryName)) {
        Reload();
    }

    // Reads what another node's door appended since the list was last read or written; a list
    // that was changed otherwise is read afresh, with the removals not yet written taken out
    // of it again.
    void Refresh() {
        FileStamp stamp;
        if (GetFileStamp(listName_, stamp) != kDosOk || stamp == stamp_) return;
        std::string bytes;
        if (ReadFileBytes(listName_, bytes) != kDosOk)
            RunTimeError(kIoReadError, "read", listName_);
        if (bytes.size() >= body_ && bytes.compare(0, body_, onDisk_, 0, body_) == 0) {
            // A door appends behind the last line, over a Ctrl-Z at the end.
            AddLines(std::string_view(bytes).substr(body_));
        } else {
            Parse(bytes);
            for (const Removal& removal : pending_) TakeOutLineLike(removal.raw);
        }
        onDisk_ = std::move(bytes);
        stamp_ = stamp;
    }

    // The lines of the user at that position whose name column is his name, in list order.
    std::vector<int> EntriesOf(std::string_view realName, int position) const {
        std::vector<int> found;
        const auto it = byNumber_.find(position);
        if (it == byNumber_.end()) return found;
        for (int index : it->second)
            if (!removed_[index] && EntryBelongsTo(Line(index), realName, position))
                found.push_back(index);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string_view Line(int index) const {
        std::string_view raw = raw_[index];
        if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
        return TextLineOf(raw);
    }

    // Takes a line out; it leaves the file with the next write-out. The log lines that report
    // it wait for that write, so the log never names a removal that is not on disk.
    void Remove(int index, std::vector<std::string> logLines) {
        removed_[index] = true;
        if (pending_.empty()) pendingSince_ = ClockMs();
        pending_.push_back({raw_[index], std::move(logLines)});
    }

    bool WriteOutDue() const {
        return !pending_.empty() && ClockMs() - pendingSince_ >= kWriteOutMs;
    }

    // Writes the list without its removed lines through the work file, then logs the
    // removals it held. A failure ends the run before any of them is logged.
    void WriteOut() {
        if (pending_.empty()) return;
        Refresh();
        std::string content;
        content.reserve(onDisk_.size());
        for (std::size_t i = 0; i < raw_.size(); ++i)
            if (!removed_[i]) content += raw_[i];
        content += tail_;
        ReplacementFile file;
        if (ReplaceFileContent(listName_, temporaryName_, content, &file) != kDosOk)
            RunTimeError(file.FailureCode(), file.FailureOperation(), file.TemporaryPath());
        // What is on disk now is this run's copy without its removed lines.
        std::vector<std::string> kept;
        kept.reserve(raw_.size());
        for (std::size_t i = 0; i < raw_.size(); ++i)
            if (!removed_[i]) kept.push_back(std::move(raw_[i]));
        raw_ = std::move(kept);
        removed_.clear();
        onDisk_ = std::move(content);
        Reindex();
        if (GetFileStamp(listName_, stamp_) != kDosOk) stamp_ = {};
        std::vector<Removal> done = std::move(pending_);
        pending_.clear();
        for (const Removal& removal : done)
            for (const std::string& line : removal.log) LogLine(line);
    }

private:
    struct Removal {
        std::string raw;
        std::vector<std::string> log;
    };

    void Reload() {
        std::string bytes;
        if (GetFileStamp(listName_, stamp_) != kDosOk || ReadFileBytes(listName_, bytes) != kDosOk)
            RunTimeError(kIoOpenError, "open", listName_);
        Parse(bytes);
        onDisk_ = std::move(bytes);
    }

    void Parse(std::string_view bytes) {
        raw_.clear();
        removed_.clear();
        tail_.clear();
        AddLines(bytes);
    }

    // Adds the lines of text that follows what is held; text that goes on a last line without
    // a line end belongs to that line.
    void AddLines(std::string_view bytes) {
        const std::size_t cut = std::min(bytes.find(kCtrlZ), bytes.size());
        std::string_view body = bytes.substr(0, cut);
        tail_ = std::string(bytes.substr(cut));
        if (!raw_.empty() && raw_.back().back() != '\n' && !body.empty()) {
            const std::size_t lf = body.find('\n');
            const std::size_t take = lf == std::string_view::npos ? body.size() : lf + 1;
            if (!removed_.back()) {
                raw_.back().append(body.substr(0, take));
                body.remove_prefix(take);
            } else if (body.substr(0, take).find_first_not_of("\r\n") == std::string_view::npos) {
                // The line end another writer gave a line that is being taken out goes with it.
                body.remove_prefix(take);
            }
        }
        while (!body.empty()) {
            const std::size_t lf = body.find('\n');
            const std::size_t take = lf == std::string_view::npos ? body.size() : lf + 1;
            raw_.emplace_back(body.substr(0, take));
            body.remove_prefix(take);
        }
        Reindex();
    }

    // The bytes of the held lines: the part of the file that later text can only follow.
    std::size_t BodySize() const {
        std::size_t total = 0;
        for (const std::string& raw : raw_) total += raw.size();
        return total;
    }

    void TakeOutLineLike(const std::string& raw) {
        for (std::size_t i = 0; i < raw_.size(); ++i)
            if (!removed_[i] && raw_[i] == raw) {
                removed_[i] = true;
                return;
            }
    }

    void Reindex() {
        removed_.resize(raw_.size(), false);
        body_ = BodySize();
        byNumber_.clear();
        for (std::size_t i = 0; i < raw_.size(); ++i) {
            const std::optional<int> number = TrashcanEntryUserNumber(Line(static_cast<int>(i)));
            if (number) byNumber_[*number].push_back(static_cast<int>(i));
        }
    }

    std::string listName_;
    std::string temporaryName_;
    std::vector<std::string> raw_;
    std::vector<bool> removed_;
    std::string tail_;
    std::unordered_map<int, std::vector<int>> byNumber_;
    std::string onDisk_;  // the file as last read or written
    std::size_t body_ = 0;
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
    if (users.Open(userFile, Door().FileShareMode) != kDosOk) Halt(kExitUserFile);
    const int64_t records = users.RecordCount();
    if (records < 0) RunTimeError(kIoReadError, "size", userFile);
    totals.Total = records > 0 ? static_cast<int>(records - 1) : 0;
    if (users.Seek(1) != kDosOk) Halt(kExitUserFile);

    SetCursorShape(14, 0);
    Keys keys;
    TrashcanListCopy list(listName, temporaryName);
    const auto writeOutWhenDue = [&list] {
        if (list.WriteOutDue()) list.WriteOut();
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
    if (!FileExists(userFile, door.LastDosError)) Halt(kExitUserFile);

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
