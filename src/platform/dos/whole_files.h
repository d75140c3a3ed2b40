// Whole files: delete, the DOS rename, links followed, a file's bytes and stamp, and a
// reader of large blocks for the programs that stream through a long list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/host/unique_fd.h"

// Removes a file.
DosResult DeleteFile(std::string_view name);

// Renames a file the DOS way: fails with 5 when the new name already exists.
DosResult RenameFile(std::string_view from, std::string_view to);

// The file a name finally stands for once every symbolic link on the way is followed (a
// link to a list shared by several nodes names the shared list). A link whose file is not
// there yet still gives the name the file will have.
std::string FollowLinks(std::string_view name);

// The content of a file from byte `from` to its end, byte for byte (no line handling, Ctrl-Z
// included); the whole file by default.
DosResult ReadFileBytes(std::string_view name, std::string& bytes, uint64_t from = 0);

// What a file looked like when last seen: enough to notice that another program changed it.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t device = 0;  // with inode: which file it is (a replacement is another file)
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
DosResult GetFileStamp(std::string_view name, FileStamp& stamp);

// A file read in large blocks from chosen offsets, for the programs that stream through a
// long list without holding it in memory.
class BlockReader {
public:
    BlockReader() = default;
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Opens an existing file for reading.
    DosResult Open(std::string_view name);
    // Up to size bytes from offset on (fewer at the end of the file, none behind it).
    DosResult ReadAt(uint64_t offset, std::size_t size, std::string& bytes);
    // The open file's stamp (the file read, even when its name now names another).
    DosResult Stamp(FileStamp& stamp) const;
    void Close();
    bool IsOpen() const { return fd_.valid(); }

private:
    UniqueFd fd_;
};
