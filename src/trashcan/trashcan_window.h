// The trashcan list as the "/M" run's pass sees it: the entries of the deleted users it has
// still to meet, found by one scan of the list in blocks, and the ones it took out, written
// out by a copy of the list without them through a work file. The list's text is never held
// in memory, so the run's cost grows with the list's size and not with its size times the
// number of removals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/files.h"

// The deleted users a pass will meet: their positions in the user file and their names, as a
// first read of the file found them.
using DeletedUsers = std::vector<std::pair<int, std::string>>;

// The list as the pass sees it, without holding its text: only the entries of deleted users
// it has still to meet (found by reading the list once, in blocks) and the ones it took out
// and has not yet written out, each with its place in the file. Everything else stays on
// disk. A write-out copies the list, without the lines taken out, through the work file; it
// holds the list's lock from its look at what other nodes appended since the last look to
// the rename, and only then. A list that cannot be read or written ends the run through the
// run-time error path.
class TrashcanListWindow {
public:
    // Scans the list named listName for the entries of the deleted users; temporaryName is the
    // work file the write-outs go through.
    TrashcanListWindow(std::string listName, std::string temporaryName, DeletedUsers deleted);

    // The entries of the user at that position whose name column is his name, in list order.
    std::vector<std::size_t> EntriesOf(std::string_view realName, int position);

    // Entry i as the readers take it.
    std::string_view Line(std::size_t i) const { return TextLineOf(entries_[i].raw); }

    // Takes an entry out; it leaves the file with the next write-out. The log lines that report
    // it wait for that write, so the log never names a removal that is not on disk.
    void Remove(std::size_t i, std::vector<std::string> logLines);

    bool WriteOutDue() const;

    // A pause waits for a key no longer than until the next write-out is due.
    void WakeForWriteOut() const;

    // Writes the list without its removed lines through the work file, then logs the
    // removals it held. A failure ends the run before any of them is logged.
    void WriteOut();

private:
    struct Entry {
        uint64_t offset = 0;  // where the line begins in the file as last seen
        std::string raw;      // the line with the line end it has
        int position = 0;     // the deleted user it belongs to
        bool removed = false;
    };

    // Where reading under the list's lock may go: the end of the file, or a Ctrl-Z in its last
    // 128 bytes, which a door's append writes over.
    uint64_t StableEnd(BlockReader& reader);

    // Cuts the file's bytes from `from` up to `until` (or an earlier Ctrl-Z) in lines, and
    // keeps the lines of deleted users still to come. With onlyPosition, only that user's.
    void Scan(BlockReader& reader, uint64_t from, uint64_t until, int onlyPosition = 0);

    // Scans the whole list for one more user's entries only.
    void ScanOnly(BlockReader& reader, int position);

    void Consider(uint64_t offset, std::string_view raw, int onlyPosition);

    // Under the lock: what other nodes appended since the last look is taken in; a list that
    // was replaced or changed otherwise is read afresh, and the removals not yet written are
    // taken out of it again.
    void TakeInChanges(BlockReader& reader);

    // The list was replaced or edited: its entries are looked for anew; each removal not yet
    // written takes out the first line still equal to it.
    void ReadAfresh(BlockReader& reader, uint64_t stable);

    // After a write-out: the file on disk is the copy without the removed lines.
    void Compact(const std::vector<std::pair<uint64_t, uint64_t>>& gaps);

    // The bytes just before the end of the part read, to know the list again at the next look.
    void NoteEndBytes(BlockReader& reader);

    std::string listName_;
    std::string temporaryName_;
    DeletedUsers deleted_;                                 // in position order
    std::vector<Entry> entries_;                           // in list order
    std::vector<std::pair<int, std::size_t>> byPosition_;  // (user, entry), in order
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
