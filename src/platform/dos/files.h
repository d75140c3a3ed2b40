// DOS file services on the host: directory search, text files, record files, create, delete,
// rename and replace, program search. Names go through ResolvePath. Every operation answers
// with a DOS error number (0 = success), so callers can record it as DOS would have reported
// it and tell a missing file (2) from a missing directory (3) or a refused access (5). A result
// that decides whether data reached the file must be looked at: those are [[nodiscard]].
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/paths.h"

// DOS open modes for record files. Only recorded: the host has no DOS sharing (the shared
// lists are locked through list_lock.h, the caller's record by RecordFile::LockRecord).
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
[[nodiscard]] uint16_t FindFiles(std::string_view pattern, std::vector<DirEntry>& found);

// Directory search for exactly that name (file or directory); 0 when found, else as FindFiles.
[[nodiscard]] uint16_t SearchEntry(std::string_view name, DirEntry* entry = nullptr);

// True when the file or directory (after links) may be written by every user of the machine
// (the "others" write bit), so anyone could plant files or entries there.
bool WritableByOthers(std::string_view name);

// Size in bytes of an existing file.
[[nodiscard]] uint16_t GetFileSize(std::string_view name, uint64_t& size);

// True when the DOS file-sharing extension counts as loaded: what VRDXHOST.CFG's SHARE says.
bool ShareInstalled();

// ---- Whole files ---------------------------------------------------------------------------

// Removes a file.
[[nodiscard]] uint16_t DeleteFile(std::string_view name);

// Renames a file the DOS way: fails with 5 when the new name already exists.
[[nodiscard]] uint16_t RenameFile(std::string_view from, std::string_view to);

// The file a name finally stands for once every symbolic link on the way is followed (a
// link to a list shared by several nodes names the shared list). A link whose file is not
// there yet still gives the name the file will have.
std::string FollowLinks(std::string_view name);

// The content of a file from byte `from` to its end, byte for byte (no line handling, Ctrl-Z
// included); the whole file by default.
[[nodiscard]] uint16_t ReadFileBytes(std::string_view name, std::string& bytes, uint64_t from = 0);

// What a file looked like when last seen: enough to notice that another program changed it.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t device = 0;  // with inode: which file it is (a replacement is another file)
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
[[nodiscard]] uint16_t GetFileStamp(std::string_view name, FileStamp& stamp);

// A file read in large blocks from chosen offsets, for the programs that stream through a
// long list without holding it in memory.
class BlockReader {
public:
    BlockReader() = default;
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Opens an existing file for reading.
    [[nodiscard]] uint16_t Open(std::string_view name);
    // Up to size bytes from offset on (fewer at the end of the file, none behind it).
    [[nodiscard]] uint16_t ReadAt(uint64_t offset, std::size_t size, std::string& bytes);
    // The open file's stamp (the file read, even when its name now names another).
    [[nodiscard]] uint16_t Stamp(FileStamp& stamp) const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A file written anew beside the file it replaces and then put in its place with one rename,
// so the old file is never missing and never half-written: readers see the old content or the
// new, whole. The temporary file lies in the directory of the file the target's links name (a
// rename cannot cross file systems), takes the old file's mode and, where the host allows it,
// its owner, and reaches the disk before the rename; the directory is flushed after it. An
// unfinished replacement removes its temporary file and leaves the old file as it was.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Starts the temporary file for the file target: named temporaryName (a bare name ending
    // ".$$$"), or "STEM.n.$$$" while other writers hold the names before it, so every writer has
    // its own. The file is made new (never opened through a link) and held locked while it is
    // written; one a killed run left under one of those names is removed first.
    [[nodiscard]] uint16_t Create(std::string_view target, std::string_view temporaryName);
    // Writes the bytes as they stand. Writes gather in a large buffer that goes to the file
    // when full and at the commit, so a failure of the disk may show only on a later write or
    // on the commit (with the same failure code and operation).
    [[nodiscard]] uint16_t Write(std::string_view bytes);
    // Writes the text and CR LF.
    [[nodiscard]] uint16_t WriteLine(std::string_view text = {});
    // Puts what was written so far into the temporary file now.
    [[nodiscard]] uint16_t Flush();
    // Flushes, closes and renames the temporary file over the target.
    [[nodiscard]] uint16_t Commit();
    // Gives up: the temporary file is removed, the target stays as it was.
    void Abandon();

    // The run-time error code and operation of the step that failed last (create, write,
    // close, rename), for the run-time error report.
    int FailureCode() const { return failureCode_; }
    std::string_view FailureOperation() const { return failureOperation_; }
    const std::string& TargetPath() const { return target_; }
    const std::string& TemporaryPath() const { return temporary_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    uint16_t Fail(int code, std::string_view operation, uint16_t error);
    uint16_t Drain();
    int fd_ = -1;
    bool made_ = false;
    std::string pending_;  // written but not yet in the file  // the temporary file is on disk and
                           // not yet renamed
    std::string target_;
    std::string temporary_;
    int failureCode_ = 0;
    std::string_view failureOperation_;
};

// Replaces the whole content of target through a ReplacementFile in one go; file, when given,
// is the one used, so the caller can tell which step failed.
[[nodiscard]] uint16_t ReplaceFileContent(std::string_view target, std::string_view temporaryName,
                                          std::string_view content,
                                          ReplacementFile* file = nullptr);

// ---- Text files ----------------------------------------------------------------------------
// DOS text: lines end CR LF (LF alone and CR alone end a line too), at most 255 characters
// (the rest of a longer line is skipped), a Ctrl-Z ends the file.

constexpr std::size_t kMaxTextLine = 255;
constexpr char kCtrlZ = 0x1A;
// A Ctrl-Z this close to a text file's end is an editor's end mark: an append writes over it
// and over what follows it.
constexpr std::size_t kCtrlZWindow = 128;

// The length of the first line of text with its line end: CR LF, LF or a lone CR (a saved
// file with CR line ends is read line by line as well); all of text when it has no line end.
std::size_t RawLineLength(std::string_view text);

// The line a reader takes from the raw bytes of one line: an LF, then a CR, at its end is the
// line end, and what lies beyond 255 characters is skipped.
std::string_view TextLineOf(std::string_view raw);

class TextReader {
public:
    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Opens an existing file for reading.
    [[nodiscard]] uint16_t Open(std::string_view name);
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
    void SkipLfOfCrLf();
    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool afterCr_ = false;  // the last line ended with a CR: an LF right after it is its end too
    uint16_t error_ = 0;
};

class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Creates the file, or empties an existing one (DOS Rewrite).
    [[nodiscard]] uint16_t Create(std::string_view name);
    // Creates the file only when no entry of that name exists; 80 (file exists) when one does,
    // which is then left untouched.
    [[nodiscard]] uint16_t CreateNew(std::string_view name);
    // Creates a work file of the run's own: an entry left under the name is removed (a link
    // itself, never the file it names), then the file is created exclusively, not through a
    // link; 80 when another entry appeared meanwhile.
    [[nodiscard]] uint16_t CreateWorkFile(std::string_view name);
    // Opens an existing file for appending. New lines go in place of the first Ctrl-Z, where
    // every reader stops: a mark in the last 128 bytes is written over with what follows it,
    // the bytes behind one further back are kept behind the new lines. When the last line has
    // no line end, the first write starts a line of its own.
    // Fails with 2 when the file is not there; never creates and never truncates.
    [[nodiscard]] uint16_t Append(std::string_view name);
    // Append, or when the file does not exist, create it (created then says so, so the caller
    // can write its header). An existing file that cannot be opened is never recreated.
    [[nodiscard]] uint16_t AppendOrCreate(std::string_view name, bool& created);
    // Writes the text as it stands.
    [[nodiscard]] uint16_t Write(std::string_view text);
    // Writes the text and CR LF.
    [[nodiscard]] uint16_t WriteLine(std::string_view text = {});
    [[nodiscard]] uint16_t Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    uint16_t PutBackTail();
    int fd_ = -1;
    std::string path_;
    std::string_view pendingLineEnd_;  // what the last line of an appended file still lacks
    std::string keptTail_;             // a Ctrl-Z and what lay behind it, put back at the end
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
    [[nodiscard]] uint16_t Open(std::string_view name, uint8_t mode = kOpenCompatible);
    // Creates the file, or empties an existing one (DOS Rewrite).
    [[nodiscard]] uint16_t Create(std::string_view name);
    // Positions on record n; a position past the end is allowed (the next read fails).
    [[nodiscard]] uint16_t Seek(int64_t record);
    // Positions behind the last whole record.
    [[nodiscard]] uint16_t SeekEnd();
    // Reads one record at the current position and moves past it. A short read fails with
    // 100, the bytes that were there already in record (as DOS left them).
    [[nodiscard]] uint16_t Read(void* record);
    // For a pass that reads the file from front to back: Read then takes the records from
    // blocks of this many read at once (a record another program writes meanwhile may be seen
    // as it was when its block was read). 0 or 1 reads each record on its own again.
    void ReadAhead(std::size_t records);
    // Writes one record at the current position and moves past it.
    [[nodiscard]] uint16_t Write(const void* record);
    // Waits until record n is locked for this open file: a POSIX record lock on its bytes (an
    // open file description lock where the host has them), so that another node that reads,
    // changes and writes the same record waits meanwhile. Close or UnlockRecord lets go. A file
    // system without locks answers 0 and nothing is locked.
    [[nodiscard]] uint16_t LockRecord(int64_t record);
    uint16_t UnlockRecord(int64_t record);
    // Number of whole records in the file; -1 when it cannot be told.
    int64_t RecordCount() const;
    // Current record position.
    int64_t Position() const { return position_; }
    // Records are written through to the file at once, so a failed close loses nothing; its
    // result is there for the callers that still report it.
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
    std::size_t readAhead_ = 0;
    std::string block_;        // records read ahead
    int64_t blockFirst_ = -1;  // the record block_ begins with
};

// ---- Programs ------------------------------------------------------------------------------

// Looks for a file along the DOS search path: the current directory first, then each
// directory of PATH in order; case ignored. The native path, or empty when not found.
std::string SearchPath(std::string_view fileName);

// Finds a program by its DOS name without extension: in firstDirectory (when not empty)
// NAME.COM, NAME.EXE, then NAME; then NAME.COM, NAME.EXE and NAME, each along the search
// path. The native path of the first hit, or empty.
std::string FindProgram(std::string_view name, std::string_view firstDirectory);
