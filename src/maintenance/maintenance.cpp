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

// How much of the list is read at a time.
constexpr std::size_t kListBlock = 1 << 20;
// How many user records are read at a time.
constexpr std::size_t kUserBlockRecords = 1024;

// The deleted users the pass will meet: their positions in the user file and names, as a
// first read of the file found them.
using DeletedUsers = std::vector<std::pair<int, std::string>>;

DeletedUsers FindDeletedUsers(const std::string& userFile, int total) {
    DeletedUsers deleted;
    RecordFile users(sizeof(UserRecord));
    if (users.Open(userFile, Door().FileShareMode) != kDosOk || users.Seek(1) != kDosOk)
        return deleted;
    users.ReadAhead(kUserBlockRecords);
    UserRecord user;
    for (int position = 1; position <= total && users.Read(&user) == kDosOk; ++position)
        if (user.RecordNumber == 0) deleted.emplace_back(position, user.RealName.str());
    users.Close();
    return deleted;
}

// The list as the pass sees it, without holding its text: only the entries of deleted users
// it has still to meet (found by reading the list once, in blocks) and the ones it took out
// and has not yet written out, each with its place in the file. Everything else stays on
// disk. A write-out copies the list, without the lines taken out, through the work file; it
// holds the list's lock from its look at what other nodes appended since the last look to
// the rename, and only then.
class TrashcanListWindow {
public:
    TrashcanListWindow(std::string listName, std::string temporaryName, DeletedUsers deleted)
        : listName_(std::move(listName)),
          temporaryName_(std::move(temporaryName)),
          deleted_(std::move(deleted)) {
        std::sort(deleted_.begin(), deleted_.end());
        ListLock lock;
        if (lock.Acquire(listName_) != kDosOk) RunTimeError(kIoOpenError, "lock", lock.Path());
        BlockReader reader;
        if (reader.Open(listName_) != kDosOk) RunTimeError(kIoOpenError, "open", listName_);
        const uint64_t stable = StableEnd(reader);
        if (watch_.Open(listName_) != kDosOk) RunTimeError(kIoOpenError, "open", listName_);
        lock.Release();
        // Nothing before the stable end changes while the list is read without the lock: the
        // doors only append behind it.
        Scan(reader, 0, stable);
        NoteEndBytes(reader);
    }

    // The entries of the user at that position whose name column is his name, in list order.
    std::vector<std::size_t> EntriesOf(std::string_view realName, int position) {
        // What doors appended since the last look is taken in first, under the lock; the size
        // of the list held open tells whether there is any.
        FileStamp now;
        if (watch_.Stamp(now) == kDosOk && now.size != seenSize_) {
            ListLock lock;
            if (lock.Acquire(listName_) != kDosOk) RunTimeError(kIoOpenError, "lock", lock.Path());
            BlockReader reader;
            if (reader.Open(listName_) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
            TakeInChanges(reader);
            if (watch_.Open(listName_) != kDosOk) RunTimeError(kIoOpenError, "open", listName_);
        }
        const auto known = std::lower_bound(deleted_.begin(), deleted_.end(),
                                            std::pair<int, std::string>{position, {}});
        if (known == deleted_.end() || known->first != position || known->second != realName) {
            // Deleted (or renamed) since the first look at the user file: his entries are
            // looked for now.
            if (known != deleted_.end() && known->first == position)
                known->second = std::string(realName);
            else
                deleted_.insert(known, {position, std::string(realName)});
            BlockReader reader;
            if (reader.Open(listName_) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
            ScanOnly(reader, position);
        }
        if (byPosition_.size() != entries_.size()) {
            // Entries came or went since the last look: the index is made again.
            byPosition_.clear();
            for (std::size_t i = 0; i < entries_.size(); ++i)
                byPosition_.emplace_back(entries_[i].position, i);
            std::sort(byPosition_.begin(), byPosition_.end());
        }
        std::vector<std::size_t> found;
        for (auto it = std::lower_bound(byPosition_.begin(), byPosition_.end(),
                                        std::pair<int, std::size_t>{position, 0});
             it != byPosition_.end() && it->first == position; ++it)
            if (!entries_[it->second].removed &&
                EntryBelongsTo(TextLineOf(entries_[it->second].raw), realName, position))
                found.push_back(it->second);
        passed_ = position;
        return found;
    }

    // Entry i as the readers take it.
    std::string_view Line(std::size_t i) const { return TextLineOf(entries_[i].raw); }

    // Takes an entry out; it leaves the file with the next write-out. The log lines that report
    // it wait for that write, so the log never names a removal that is not on disk.
    void Remove(std::size_t i, std::vector<std::string> logLines) {
        entries_[i].removed = true;
        if (logs_.empty()) pendingSince_ = NowMilliseconds();
        logs_.push_back(std::move(logLines));
    }

    bool WriteOutDue() const {
        return !logs_.empty() && NowMilliseconds() - pendingSince_ >= kWriteOutMs;
    }

    // A pause waits for a key no longer than until the next write-out is due.
    void WakeForWriteOut() const {
        if (!logs_.empty())
            WaitDeadlineIn(static_cast<unsigned>(
                std::max<int64_t>(0, kWriteOutMs - (NowMilliseconds() - pendingSince_))));
    }

    // Writes the list without its removed lines through the work file, then logs the
    // removals it held. A failure ends the run before any of them is logged.
    void WriteOut() {
        if (logs_.empty()) return;
        ListLock lock;
        if (lock.Acquire(listName_) != kDosOk) RunTimeError(kIoOpenError, "lock", lock.Path());
        BlockReader reader;
        if (reader.Open(listName_) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
        TakeInChanges(reader);
        ReplacementFile file;
        uint16_t error = file.Create(listName_, temporaryName_);
        FileStamp stamp;
        if (error == kDosOk && reader.Stamp(stamp) != kDosOk)
            RunTimeError(kIoReadError, "read", listName_);
        // The removed entries, in list order, are the gaps of the copy.
        std::vector<std::pair<uint64_t, uint64_t>> gaps;
        for (const Entry& e : entries_)
            if (e.removed) gaps.emplace_back(e.offset, e.raw.size());
        std::sort(gaps.begin(), gaps.end());
        std::string block;
        std::size_t gap = 0;
        for (uint64_t at = 0; at < stamp.size && error == kDosOk;) {
            if (gap < gaps.size() && gaps[gap].first <= at) {
                at = std::max(at, gaps[gap].first + gaps[gap].second);
                ++gap;
                continue;
            }
            const uint64_t until = gap < gaps.size() ? gaps[gap].first : stamp.size;
            const std::size_t want =
                static_cast<std::size_t>(std::min<uint64_t>(until - at, kListBlock));
            if (reader.ReadAt(at, want, block) != kDosOk || block.empty())
                RunTimeError(kIoReadError, "read", listName_);
            error = file.Write(block);
            at += block.size();
        }
        if (error == kDosOk) error = file.Commit();
        if (error != kDosOk)
            RunTimeError(file.FailureCode(), file.FailureOperation(), file.TemporaryPath());
        Compact(gaps);
        BlockReader written;
        if (written.Open(listName_) != kDosOk || written.Stamp(identity_) != kDosOk) identity_ = {};
        NoteEndBytes(written);
        lock.Release();
        const std::vector<std::vector<std::string>> done = std::move(logs_);
        logs_.clear();
        for (const auto& lines : done)
            for (const std::string& line : lines) LogLine(line);
        WriteHeldLog();
    }

private:
    struct Entry {
        uint64_t offset = 0;  // where the line begins in the file as last seen
        std::string raw;      // the line with the line end it has
        int position = 0;     // the deleted user it belongs to
        bool removed = false;
    };

    // Where reading under the list's lock may go: the end of the file, or a Ctrl-Z in its last
    // 128 bytes, which a door's append writes over.
    uint64_t StableEnd(BlockReader& reader) {
        FileStamp stamp;
        if (reader.Stamp(stamp) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
        identity_ = stamp;
        seenSize_ = stamp.size;
        const uint64_t from = stamp.size > kCtrlZWindow ? stamp.size - kCtrlZWindow : 0;
        std::string tail;
        if (reader.ReadAt(from, static_cast<std::size_t>(stamp.size - from), tail) != kDosOk)
            RunTimeError(kIoReadError, "read", listName_);
        const std::size_t z = tail.find(kCtrlZ);
        return z == std::string::npos ? stamp.size : from + z;
    }

    // Cuts the file's bytes from `from` up to `until` (or an earlier Ctrl-Z) in lines, and
    // keeps the lines of deleted users still to come. With onlyPosition, only that user's.
    void Scan(BlockReader& reader, uint64_t from, uint64_t until, int onlyPosition = 0) {
        std::string block, carry;
        uint64_t lineStart = from;
        const auto take = [&](std::string_view raw) {
            Consider(lineStart, raw, onlyPosition);
            lineStart += raw.size();
        };
        for (uint64_t at = from, ended = 0; at < until && !ended;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<uint64_t>(until - at, kListBlock));
            if (reader.ReadAt(at, want, block) != kDosOk)
                RunTimeError(kIoReadError, "read", listName_);
            if (block.empty()) break;
            at += block.size();
            std::string_view rest(block);
            if (const std::size_t z = rest.find(kCtrlZ); z != std::string_view::npos) {
                rest = rest.substr(0, z);
                ended = 1;
            }
            for (std::size_t lf; (lf = rest.find('\n')) != std::string_view::npos;) {
                if (carry.empty()) {
                    take(rest.substr(0, lf + 1));
                } else {
                    carry.append(rest.substr(0, lf + 1));
                    take(carry);
                    carry.clear();
                }
                rest.remove_prefix(lf + 1);
            }
            carry.append(rest);
        }
        // A last line without a line end: a door's append gives it one first.
        if (!carry.empty()) take(carry);
        if (onlyPosition != 0) return;
        lastOpen_ = !carry.empty();
        end_ = lineStart;
    }

    // Scans the whole list for one more user's entries only.
    void ScanOnly(BlockReader& reader, int position) {
        FileStamp stamp;
        if (reader.Stamp(stamp) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
        Scan(reader, 0, std::min<uint64_t>(stamp.size, end_), position);
        byPosition_.clear();
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    }

    void Consider(uint64_t offset, std::string_view raw, int onlyPosition) {
        if (!removing_.empty()) {
            const auto it = std::find(removing_.begin(), removing_.end(), raw);
            if (it != removing_.end()) {
                entries_.push_back({offset, std::string(raw), 0, true});
                removing_.erase(it);
                return;
            }
        }
        const std::string_view line = TextLineOf(raw);
        const std::optional<int> number = TrashcanEntryUserNumber(line);
        if (!number || *number <= passed_ || (onlyPosition != 0 && *number != onlyPosition)) return;
        const auto user = std::lower_bound(deleted_.begin(), deleted_.end(),
                                           std::pair<int, std::string>{*number, {}});
        if (user == deleted_.end() || user->first != *number ||
            !EntryBelongsTo(line, user->second, *number))
            return;
        for (const Entry& e : entries_)
            if (onlyPosition != 0 && e.offset == offset) return;  // known already
        entries_.push_back({offset, std::string(raw), *number, false});
    }

    // Under the lock: what other nodes appended since the last look is taken in; a list that
    // was replaced or changed otherwise is read afresh, and the removals not yet written are
    // taken out of it again.
    void TakeInChanges(BlockReader& reader) {
        FileStamp stamp;
        if (reader.Stamp(stamp) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
        std::string before;
        const uint64_t from = end_ - endBytes_.size();
        const bool same = stamp.device == identity_.device && stamp.inode == identity_.inode &&
                          stamp.size >= end_ &&
                          reader.ReadAt(from, endBytes_.size(), before) == kDosOk &&
                          before == endBytes_;
        const uint64_t stable = StableEnd(reader);
        if (!same) {
            ReadAfresh(reader, stable);
            return;
        }
        if (stable <= end_) return;
        uint64_t at = end_;
        bool joinedOpen = false;
        if (lastOpen_) {
            // The line end a door puts first joins the last line; when that line is being
            // taken out, text another writer glued onto it stays as a line of its own.
            std::string head;
            if (reader.ReadAt(at,
                              static_cast<std::size_t>(std::min<uint64_t>(stable - at, kListBlock)),
                              head) != kDosOk)
                RunTimeError(kIoReadError, "read", listName_);
            const std::size_t z = std::min(head.find(kCtrlZ), head.size());
            const std::size_t lf = head.find('\n');
            const std::size_t next = lf == std::string::npos || lf >= z ? z : lf + 1;
            const std::size_t text = head.find_first_not_of("\r\n");
            const bool onlyLineEnd = text == std::string::npos || text >= next;
            Entry* last = nullptr;
            for (Entry& e : entries_)
                if (e.offset + e.raw.size() == end_) last = &e;
            if (!(last && last->removed) || onlyLineEnd) {
                if (last) last->raw.append(head, 0, next);
                at += next;
                joinedOpen = next == z && (lf == std::string::npos || lf >= z);
            }
        }
        Scan(reader, at, stable);
        if (joinedOpen) lastOpen_ = true;  // glued text without a line end of its own
        NoteEndBytes(reader);
    }

    // The list was replaced or edited: its entries are looked for anew; each removal not yet
    // written takes out the first line still equal to it.
    void ReadAfresh(BlockReader& reader, uint64_t stable) {
        removing_.clear();
        for (const Entry& e : entries_)
            if (e.removed) removing_.push_back(e.raw);
        entries_.clear();
        byPosition_.clear();
        Scan(reader, 0, stable);
        removing_.clear();
        NoteEndBytes(reader);
    }

    // After a write-out: the file on disk is the copy without the removed lines.
    void Compact(const std::vector<std::pair<uint64_t, uint64_t>>& gaps) {
        std::vector<Entry> kept;
        std::size_t gap = 0;
        uint64_t before = 0;  // bytes removed in front of the entry
        for (Entry& e : entries_) {
            if (e.removed) continue;
            for (; gap < gaps.size() && gaps[gap].first < e.offset; ++gap)
                before += gaps[gap].second;
            e.offset -= before;
            kept.push_back(std::move(e));
        }
        entries_ = std::move(kept);
        byPosition_.clear();
        uint64_t removedBytes = 0;
        bool lastRemoved = false;
        for (const auto& g : gaps) {
            removedBytes += g.second;
            if (g.first + g.second == end_) lastRemoved = true;
        }
        if (lastRemoved) lastOpen_ = false;
        end_ -= removedBytes;
    }

    // The bytes just before the end of the part read, to know the list again at the next look.
    void NoteEndBytes(BlockReader& reader) {
        const uint64_t from = end_ > kCtrlZWindow ? end_ - kCtrlZWindow : 0;
        if (reader.ReadAt(from, static_cast<std::size_t>(end_ - from), endBytes_) != kDosOk)
            endBytes_.clear();
    }

    std::string listName_;
    std::string temporaryName_;
    DeletedUsers deleted_;  // in position order
    std::vector<Entry> entries_;
    std::vector<std::pair<int, std::size_t>>
        byPosition_;                     // (user, entry), in order         // in list order
    int passed_ = 0;                     // the users up to here have been dealt with
    uint64_t end_ = 0;                   // where the part of the list read so far ends
    std::string endBytes_;               // the bytes just before end_
    bool lastOpen_ = false;              // the last line read has no line end yet
    std::vector<std::string> removing_;  // removals a new read of the list looks for
    FileStamp identity_;                 // the file read, to tell a replaced list
    uint64_t seenSize_ = 0;              // its size at the last look
    BlockReader watch_;  // the list held open: an fstat tells whether doors appended
    std::vector<std::vector<std::string>> logs_;
    int64_t pendingSince_ = 0;
};

// Takes the deleted user's entries out of the list, each shown and (once written) logged in
// list order.
void RemoveEntriesOf(const UserRecord& user, int position, const std::string& listName,
                     MaintenanceTotals& totals, TrashcanListWindow& list) {
    const std::string realName = user.RealName.str();
    for (std::size_t index : list.EntriesOf(realName, position)) {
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

    // One upkeep run over a list at a time (another /M, the list builder): a second run waits
    // for the first to end. The doors never wait for this, only for a write-out.
    ListLock upkeep;
    uint16_t locked = upkeep.TryAcquire(listName, ListLockPart::Upkeep);
    if (locked == kDosLockViolation) {
        ConsoleWriteLine("     Waiting for another upkeep run of " + listName + " to end");
        locked = upkeep.Acquire(listName, ListLockPart::Upkeep);
    }
    // A lock file that cannot be made fails as the list's own creation would.
    if (locked != kDosOk)
        RunTimeError(locked == kDosLockViolation ? kIoOpenError : kIoCreateError, "lock",
                     upkeep.Path());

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
