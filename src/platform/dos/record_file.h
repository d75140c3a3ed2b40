// Record files: fixed-size records, record n at byte n x size, with DOS's open modes. A
// short read is a failed read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/host/unique_fd.h"

// DOS open modes for record files. Only recorded: the host has no DOS sharing (the shared
// lists are locked through list_lock.h, the caller's record by RecordFile::LockRecord).
constexpr uint8_t kOpenCompatible = 0x02;  // read/write, compatibility mode
constexpr uint8_t kOpenDenyNone = 0x42;    // read/write, others may read and write too

class RecordFile {
public:
    explicit RecordFile(std::size_t recordSize) : recordSize_(recordSize) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens an existing file for reading and writing (DOS Reset); mode is recorded only.
    DosResult Open(std::string_view name, uint8_t mode = kOpenCompatible);
    // Creates the file, or empties an existing one (DOS Rewrite).
    DosResult Create(std::string_view name);
    // Positions on record n; a position past the end is allowed (the next read fails).
    DosResult Seek(int64_t record);
    // Positions behind the last whole record.
    DosResult SeekEnd();
    // Reads one record at the current position and moves past it. A short read fails with
    // 100, the bytes that were there already in record (as DOS left them).
    DosResult Read(void* record);
    // For a pass that reads the file from front to back: Read then takes the records from
    // blocks of this many read at once (a record another program writes meanwhile may be seen
    // as it was when its block was read). 0 or 1 reads each record on its own again.
    void ReadAhead(std::size_t records);
    // Writes one record at the current position and moves past it.
    DosResult Write(const void* record);
    // Waits until record n is locked for this open file: a POSIX record lock on its bytes (an
    // open file description lock where the host has them), so that another node that reads,
    // changes and writes the same record waits meanwhile. Close or UnlockRecord lets go. A file
    // system without locks answers 0 and nothing is locked.
    DosResult LockRecord(int64_t record);
    DosResult UnlockRecord(int64_t record);
    // Number of whole records in the file; -1 when it cannot be told.
    int64_t RecordCount() const;
    // Current record position.
    int64_t Position() const { return position_; }
    // Records are written through to the file at once, so a failed close loses nothing; its
    // result is there for the callers that still report it.
    DosResult Close();
    bool IsOpen() const { return fd_.valid(); }
    uint8_t Mode() const { return mode_; }
    std::size_t RecordSize() const { return recordSize_; }
    const std::string& Path() const { return path_; }

private:
    std::size_t recordSize_;
    UniqueFd fd_;
    int64_t position_ = 0;
    uint8_t mode_ = kOpenCompatible;
    std::string path_;
    std::size_t readAhead_ = 0;
    std::string block_;        // records read ahead
    int64_t blockFirst_ = -1;  // the record block_ begins with
};
