// DOS file services on the host: directory search, text files, record files, create, delete,
// rename and replace, program search. Names go through ResolvePath. Every operation answers
// with a DOS error number (0 = success), so callers can record it as DOS would have reported
// it and tell a missing file (2) from a missing directory (3) or a refused access (5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/paths.h"

// DOS open modes for record files. Only recorded: the host has no DOS sharing, and the system
// takes no locks.
constexpr uint8_t kOpenCompatible = 0x02;  // read/write, compatibility mode
constexpr uint8_t kOpenDenyNone = 0x42;    // read/write, others may read and write too

// ---- Directory search ----------------------------------------------------------------------

struct DirEntry {
    std::string name;  // the entry's name as the host spells it
    std::string path;  // native path of the entry
    bool isDirectory = false;
    uint64_t size = 0;
};

// Finds the entries of the pattern's directory whose names match its last component (DOS
// wildcards, case ignored), every attribute allowed, in byte order of their names. Answers 0,
// 2 (an exact name not there), 18 (a wildcard matched nothing) or 3 (no such directory).
uint16_t FindFiles(std::string_view pattern, std::vector<DirEntry>& found);

// Directory search for exactly that name (file or directory); 0 when found, else as FindFiles.
uint16_t SearchEntry(std::string_view name, DirEntry* entry = nullptr);

// Size in bytes of an existing file.
uint16_t GetFileSize(std::string_view name, uint64_t& size);

// True when the DOS file-sharing extension counts as loaded: what VRDXHOST.CFG's SHARE says.
bool ShareInstalled();

// ---- Whole files ---------------------------------------------------------------------------

// Removes a file.
uint16_t DeleteFile(std::string_view name);

// Renames a file the DOS way: fails with 5 when the new name already exists.
uint16_t RenameFile(std::string_view from, std::string_view to);

// Puts a finished temporary file in place of target with one atomic rename over it, so the
// target is never missing, not even for a moment.
uint16_t ReplaceFile(std::string_view temporary, std::string_view target);

// ---- Text files ----------------------------------------------------------------------------
// DOS text: lines end CR LF (LF alone is read too), at most 255 characters (the rest of a
// longer line is skipped), a Ctrl-Z ends the file.

constexpr std::size_t kMaxTextLine = 255;

class TextReader {
public:
    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Opens an existing file for reading.
    uint16_t Open(std::string_view name);
    // The next line, without its line end; false at the end of the file or on a read error.
    bool ReadLine(std::string& line);
    // True when no further line can be read.
    bool AtEnd();
    // The read error that ended reading early (0 when reading just reached the end).
    uint16_t Error() const { return error_; }
    uint16_t Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    bool Fill();
    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    uint16_t error_ = 0;
};

class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Creates the file, or empties an existing one (DOS Rewrite).
    uint16_t Create(std::string_view name);
    // Creates the file only when no entry of that name exists; 80 (file exists) when one does,
    // which is then left untouched.
    uint16_t CreateNew(std::string_view name);
    // Opens an existing file for appending; a Ctrl-Z in its last 128 bytes is overwritten.
    // Fails with 2 when the file is not there; never creates and never truncates.
    uint16_t Append(std::string_view name);
    // Append, or when the file does not exist, create it (created then says so, so the caller
    // can write its header). An existing file that cannot be opened is never recreated.
    uint16_t AppendOrCreate(std::string_view name, bool& created);
    // Writes the text as it stands.
    uint16_t Write(std::string_view text);
    // Writes the text and CR LF.
    uint16_t WriteLine(std::string_view text = {});
    uint16_t Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// ---- Record files --------------------------------------------------------------------------
// Fixed-size records, record n at byte n x size. A short read is a failed read.

class RecordFile {
public:
    explicit RecordFile(std::size_t recordSize) : recordSize_(recordSize) {}
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens an existing file for reading and writing (DOS Reset); mode is recorded only.
    uint16_t Open(std::string_view name, uint8_t mode = kOpenCompatible);
    // Creates the file, or empties an existing one (DOS Rewrite).
    uint16_t Create(std::string_view name);
    // Positions on record n; a position past the end is allowed (the next read fails).
    uint16_t Seek(int64_t record);
    // Positions behind the last whole record.
    uint16_t SeekEnd();
    // Reads one record at the current position and moves past it. A short read fails with
    // 100, the bytes that were there already in record (as DOS left them).
    uint16_t Read(void* record);
    // Writes one record at the current position and moves past it.
    uint16_t Write(const void* record);
    // Number of whole records in the file; -1 when it cannot be told.
    int64_t RecordCount() const;
    // Current record position.
    int64_t Position() const { return position_; }
    uint16_t Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint8_t Mode() const { return mode_; }
    std::size_t RecordSize() const { return recordSize_; }
    const std::string& Path() const { return path_; }

private:
    std::size_t recordSize_;
    int fd_ = -1;
    int64_t position_ = 0;
    uint8_t mode_ = kOpenCompatible;
    std::string path_;
};

// ---- Programs ------------------------------------------------------------------------------

// Looks for a file along the DOS search path: the current directory first, then each
// directory of PATH in order; case ignored. The native path, or empty when not found.
std::string SearchPath(std::string_view fileName);

// Finds a program by its DOS name without extension: in firstDirectory (when not empty)
// NAME.COM, NAME.EXE, then NAME; then NAME.COM, NAME.EXE and NAME, each along the search
// path. The native path of the first hit, or empty.
std::string FindProgram(std::string_view name, std::string_view firstDirectory);
