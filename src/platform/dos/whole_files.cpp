// Whole files on the host: delete, the DOS rename, links followed to the file they name,
// a file's bytes, its stamp, and a reader of large blocks at chosen offsets.
#include "platform/dos/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos/file_handles.h"
#include "platform/dos/path_match.h"
#include "platform/dos/paths.h"

// A DOS name goes through ResolvePath to a native path, the host call is made on that path, and,
// FollowLinks aside, a failing errno comes back as a DosResult. The free functions keep nothing
// between calls. BlockReader holds one descriptor from Open to Close, and without it ReadAt and
// Stamp answer kDosInvalidHandle. Reads name their offset through pread, so they depend on no file
// position.
DosResult DeleteFile(std::string_view name) {
    std::string path = ResolvePath(name);
    if (IsDirectory(path)) return kDosAccessDenied;
    if (unlink(path.c_str()) == 0) return kDosOk;
    return DosErrorForPath(errno, path);
}

DosResult RenameFile(std::string_view from, std::string_view to) {
    std::string src = ResolvePath(from);
    std::string dst = ResolvePath(to);
    struct stat st;
    // lstat looks at the entry itself, so a link is renamed as a link, and a target name that is a
    // link to nothing still counts as taken.
    if (lstat(src.c_str(), &st) != 0) return DosErrorForPath(errno, src);
    if (src != dst && lstat(dst.c_str(), &st) == 0) return kDosAccessDenied;
    // The kernel refuses an existing target in the same step as the rename, so an entry that
    // appears after the lstat above is not overwritten.
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return kDosOk;
    if (errno == EEXIST) return kDosAccessDenied;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without no-replace renames: the check above has to do.
        if (rename(src.c_str(), dst.c_str()) == 0) return kDosOk;
    }
    return DosErrorForPath(errno, dst);
}

std::string FollowLinks(std::string_view name) {
    std::string path = ResolvePath(name);
    // A bound, as the kernel has one: a circle of links is not followed for ever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) break;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) break;
        // A relative link counts from the directory it lies in: /data/a.lst holding b.lst leads to
        // b.lst in /data.
        path = link[0] == '/' ? link : JoinPath(NativeDirectoryOf(path), link);
    }
    return path;
}

DosResult ReadFileBytes(std::string_view name, std::string& bytes, uint64_t from) {
    bytes.clear();
    const std::string path = ResolvePath(name);
    DosResult error;
    const UniqueFd fd = OpenPath(path, O_RDONLY, error);
    if (!fd) return error;
    struct stat st;
    // Only a reservation; the loop reads to the real end. The comparison keeps the unsigned
    // subtraction from wrapping when from lies behind the end, say 150 in a file of 100 bytes.
    if (fstat(fd.get(), &st) == 0 && static_cast<uint64_t>(st.st_size) > from)
        bytes.reserve(static_cast<std::size_t>(static_cast<uint64_t>(st.st_size) - from));
    char chunk[1 << 16];
    off_t at = static_cast<off_t>(from);
    for (;;) {
        const ssize_t n = pread(fd.get(), chunk, sizeof chunk, at);
        if (n > 0) at += n;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno);
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return kDosOk;
}

DosResult GetFileStamp(std::string_view name, FileStamp& stamp) {
    const std::string path = ResolvePath(name);
    struct stat st;
    // stat follows links, so the stamp is the target's; on failure stamp keeps its old values.
    if (stat(path.c_str(), &st) != 0) return DosErrorForPath(errno, path);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    return kDosOk;
}

DosResult BlockReader::Open(std::string_view name) {
    Close();
    DosResult error;
    fd_ = OpenPath(ResolvePath(name), O_RDONLY, error);
    return error;
}

// pread may return less than asked, so the loop goes on until size bytes are there or it returns
// 0. Asking for 4096 bytes at offset 10000 of a 12000-byte file gives 2000 bytes and kDosOk: the
// caller sees the end by the length.
DosResult BlockReader::ReadAt(uint64_t offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    if (!fd_) {
        bytes.clear();
        return kDosInvalidHandle;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            pread(fd_.get(), bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.resize(done);
            return DosErrorFromErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return kDosOk;
}

DosResult BlockReader::Stamp(FileStamp& stamp) const {
    struct stat st;
    if (!fd_) return kDosInvalidHandle;
    if (fstat(fd_.get(), &st) != 0) return DosErrorFromErrno(errno);
    // Same fields and units as GetFileStamp, so the two stamps can be compared with ==.
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    return kDosOk;
}

void BlockReader::Close() {
    fd_.reset();  // read only: a failed close loses nothing
}
