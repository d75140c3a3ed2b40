// The "/M" run's window on the trashcan list: the scan for the deleted users' entries, the
// look at what doors on other nodes appended meanwhile, and the copy without the removed
// lines that replaces the list in one rename.
#include "trashcan/trashcan_window.h"

#include <algorithm>
#include <optional>

#include "platform/dos/exit.h"
#include "platform/dos/list_lock.h"
#include "platform/host/timing.h"
#include "run/activity_log.h"
#include "trashcan/trashcan_list.h"

namespace {

// Removals are gathered and written out together: at least once a second while any are waiting,
// and at the end. A crash loses at most the last second's removals, never the list.
constexpr int64_t kWriteOutMs = 1000;

// How much of the list is read at a time.
constexpr std::size_t kListBlock = 1 << 20;

}  // namespace

TrashcanListWindow::TrashcanListWindow(std::string listName, std::string temporaryName,
                                       DeletedUsers deleted)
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

std::vector<std::size_t> TrashcanListWindow::EntriesOf(std::string_view realName, int position) {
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

void TrashcanListWindow::Remove(std::size_t i, std::vector<std::string> logLines) {
    entries_[i].removed = true;
    if (logs_.empty()) pendingSince_ = NowMilliseconds();
    logs_.push_back(std::move(logLines));
}

bool TrashcanListWindow::WriteOutDue() const {
    return !logs_.empty() && NowMilliseconds() - pendingSince_ >= kWriteOutMs;
}

void TrashcanListWindow::WakeForWriteOut() const {
    if (!logs_.empty())
        WaitDeadlineIn(static_cast<unsigned>(
            std::max<int64_t>(0, kWriteOutMs - (NowMilliseconds() - pendingSince_))));
}

void TrashcanListWindow::WriteOut() {
    if (logs_.empty()) return;
    ListLock lock;
    if (lock.Acquire(listName_) != kDosOk) RunTimeError(kIoOpenError, "lock", lock.Path());
    BlockReader reader;
    if (reader.Open(listName_) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
    TakeInChanges(reader);
    ReplacementFile file;
    DosResult error = file.Create(listName_, temporaryName_);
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

uint64_t TrashcanListWindow::StableEnd(BlockReader& reader) {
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

void TrashcanListWindow::Scan(BlockReader& reader, uint64_t from, uint64_t until,
                              int onlyPosition) {
    std::string block, carry;
    uint64_t lineStart = from;
    const auto take = [&](std::string_view raw) {
        Consider(lineStart, raw, onlyPosition);
        lineStart += raw.size();
    };
    for (uint64_t at = from, ended = 0; at < until && !ended;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(until - at, kListBlock));
        if (reader.ReadAt(at, want, block) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
        if (block.empty()) break;
        at += block.size();
        std::string_view rest(block);
        if (const std::size_t z = rest.find(kCtrlZ); z != std::string_view::npos) {
            rest = rest.substr(0, z);
            ended = 1;
        }
        const bool lastBlock = ended != 0 || at >= until;
        // A CR that ended the block before: its line ends there, with this block's LF if one
        // follows (CR LF), or at the CR alone.
        if (!carry.empty() && carry.back() == '\r' && !rest.empty()) {
            if (rest.front() == '\n') {
                carry.push_back('\n');
                rest.remove_prefix(1);
            }
            take(carry);
            carry.clear();
        }
        // A line ends at LF, CR LF or a lone CR, as every reader of the list sees it.
        for (std::size_t end; (end = rest.find_first_of("\r\n")) != std::string_view::npos;) {
            std::size_t next = end + 1;
            if (rest[end] == '\r') {
                if (next == rest.size() && !lastBlock) break;  // its LF may open the next block
                if (next < rest.size() && rest[next] == '\n') ++next;
            }
            if (carry.empty()) {
                take(rest.substr(0, next));
            } else {
                carry.append(rest.substr(0, next));
                take(carry);
                carry.clear();
            }
            rest.remove_prefix(next);
        }
        carry.append(rest);
    }
    // A last line without a line end: a door's append gives it one first.
    if (!carry.empty()) take(carry);
    if (onlyPosition != 0) return;
    lastOpen_ = !carry.empty();
    end_ = lineStart;
}

void TrashcanListWindow::ScanOnly(BlockReader& reader, int position) {
    FileStamp stamp;
    if (reader.Stamp(stamp) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
    Scan(reader, 0, std::min<uint64_t>(stamp.size, end_), position);
    byPosition_.clear();
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
}

void TrashcanListWindow::Consider(uint64_t offset, std::string_view raw, int onlyPosition) {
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

void TrashcanListWindow::TakeInChanges(BlockReader& reader) {
    FileStamp stamp;
    if (reader.Stamp(stamp) != kDosOk) RunTimeError(kIoReadError, "read", listName_);
    std::string before;
    const uint64_t from = end_ - endBytes_.size();
    const bool same =
        stamp.device == identity_.device && stamp.inode == identity_.inode && stamp.size >= end_ &&
        reader.ReadAt(from, endBytes_.size(), before) == kDosOk && before == endBytes_;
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
        if (reader.ReadAt(at, static_cast<std::size_t>(std::min<uint64_t>(stable - at, kListBlock)),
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

void TrashcanListWindow::ReadAfresh(BlockReader& reader, uint64_t stable) {
    removing_.clear();
    for (const Entry& e : entries_)
        if (e.removed) removing_.push_back(e.raw);
    entries_.clear();
    byPosition_.clear();
    Scan(reader, 0, stable);
    removing_.clear();
    NoteEndBytes(reader);
}

void TrashcanListWindow::Compact(const std::vector<std::pair<uint64_t, uint64_t>>& gaps) {
    std::vector<Entry> kept;
    std::size_t gap = 0;
    uint64_t before = 0;  // bytes removed in front of the entry
    for (Entry& e : entries_) {
        if (e.removed) continue;
        for (; gap < gaps.size() && gaps[gap].first < e.offset; ++gap) before += gaps[gap].second;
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

void TrashcanListWindow::NoteEndBytes(BlockReader& reader) {
    const uint64_t from = end_ > kCtrlZWindow ? end_ - kCtrlZWindow : 0;
    if (reader.ReadAt(from, static_cast<std::size_t>(end_ - from), endBytes_) != kDosOk)
        endBytes_.clear();
}
