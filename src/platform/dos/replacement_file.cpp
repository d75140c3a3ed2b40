// The replacement of a file through a temporary file beside it and one rename: the only way
// the shared lists and the door's own files are written anew, so no reader sees half a file
// and a killed run leaves the old file as it was.
#include "platform/dos/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/dos/exit.h"
#include "platform/dos/file_handles.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/path_match.h"
#include "platform/dos/paths.h"
#include "platform/dos/whole_files.h"

ReplacementFile::~ReplacementFile() {
    Abandon();
}

DosResult ReplacementFile::Fail(int code, std::string_view operation, DosResult error) {
    failureCode_ = code;
    failureOperation_ = operation;
    Abandon();
    return error;
}

namespace {

enum class Leftover { Gone, Live, Blocking };

// What an entry under a temporary file's name is: a file whose writer still holds its lock is
// live and stays; a file nobody holds, or a link, was left by a run that was killed and is
// removed (under a lock of our own, so a writer that has just made it sees it go and starts
// again); anything else (a directory) blocks the name.
Leftover ClearLeftover(const std::string& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return Leftover::Gone;
        if (errno == ELOOP) return unlink(path.c_str()) == 0 ? Leftover::Gone : Leftover::Blocking;
        return errno == EACCES ? Leftover::Live : Leftover::Blocking;
    }
    struct stat held, named;
    if (fstat(fd.get(), &held) != 0 || S_ISDIR(held.st_mode)) return Leftover::Blocking;
    if (SetWholeFileLock(fd.get(), F_RDLCK, false) != 0) return Leftover::Live;
    const bool same = stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                      named.st_ino == held.st_ino;
    return !same || unlink(path.c_str()) == 0 ? Leftover::Gone : Leftover::Blocking;
}

// A temporary name cut before its extension: "$TMP$" and ".$$$".
std::pair<std::string_view, std::string_view> SplitTemporaryName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// The name of the n-th writer's temporary file: the name asked for, then "STEM.n.$$$".
std::string TemporaryNameFor(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const auto [stem, ending] = SplitTemporaryName(name);
    return std::string(stem) + "." + std::to_string(n) + std::string(ending);
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view name) {
    if (entry == name) return true;
    const auto [stem, ending] = SplitTemporaryName(name);
    if (entry.size() <= stem.size() + 1 + ending.size() || !entry.starts_with(stem) ||
        entry[stem.size()] != '.' || !entry.ends_with(ending))
        return false;
    const std::string_view number =
        entry.substr(stem.size() + 1, entry.size() - stem.size() - 1 - ending.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporary files of that name that runs which were killed left in dir.
void ClearLeftovers(const std::string& dir, std::string_view name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = readdir(d))
        if (IsTemporaryNameOf(e->d_name, name)) found.emplace_back(e->d_name);
    closedir(d);
    for (const auto& entry : found) (void)ClearLeftover(dir.empty() ? entry : JoinPath(dir, entry));
}

}  // namespace

DosResult ReplacementFile::Create(std::string_view target, std::string_view temporaryName) {
    Abandon();
    target_ = FollowLinks(target);
    const std::string dir = NativeDirectoryOf(target_);
    // A work file left behind by a run that was killed is ours to throw away; one that another
    // writer is still writing is left to it, and this writer takes the next free name. A new
    // file is made, never one opened through a link planted under its name.
    ClearLeftovers(dir, temporaryName);
    constexpr unsigned kWriters = 1000;
    for (unsigned n = 0, tries = 0; !fd_ && tries < 4 * kWriters; ++tries) {
        const std::string name = TemporaryNameFor(temporaryName, n);
        temporary_ = dir.empty() ? name : JoinPath(dir, name);
        UniqueFd fd(
            open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            const int err = errno;
            const Leftover there = err == EEXIST ? ClearLeftover(temporary_) : Leftover::Blocking;
            if (there == Leftover::Live && ++n < kWriters) continue;
            if (there == Leftover::Gone) continue;
            failureCode_ = kIoCreateError;
            failureOperation_ = "create";
            return DosErrorForPath(err, temporary_);
        }
        // Held while it is written, so no other writer takes it for a leftover; a cleaner that
        // removed it just before has let its own lock go by now, and the name is made anew.
        struct stat st;
        if (SetWholeFileLock(fd.get(), F_WRLCK, true) != 0 || fstat(fd.get(), &st) != 0) {
            const int err = errno;
            fd.reset();
            unlink(temporary_.c_str());
            failureCode_ = kIoCreateError;
            failureOperation_ = "create";
            return DosErrorFromErrno(err);
        }
        if (st.st_nlink == 0) continue;
        fd_ = std::move(fd);
    }
    if (!fd_) {
        failureCode_ = kIoCreateError;
        failureOperation_ = "create";
        return kDosFileExists;
    }
    made_ = true;
    struct stat old;
    if (stat(target_.c_str(), &old) == 0) {
        // Same readers as before: a list kept private stays private.
        if (fchmod(fd_.get(), old.st_mode & 07777) != 0)
            return Fail(kIoCreateError, "create", DosErrorFromErrno(errno));
        // Only the superuser may give a file away; anyone else keeps the file as his own.
        (void)!fchown(fd_.get(), old.st_uid, old.st_gid);
    }
    return kDosOk;
}

// What gathers before it goes to the temporary file in one write.
constexpr std::size_t kReplacementBuffer = 1 << 20;

DosResult ReplacementFile::Drain() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = write(fd_.get(), pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            pending_.clear();
            return Fail(kIoWriteError, "write", n < 0 ? DosErrorFromErrno(errno) : kDosShortWrite);
        }
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
    return kDosOk;
}

DosResult ReplacementFile::Flush() {
    if (!fd_) return kDosInvalidHandle;
    return Drain();
}

DosResult ReplacementFile::Write(std::string_view bytes) {
    if (!fd_) return kDosInvalidHandle;
    if (pending_.capacity() < kReplacementBuffer) pending_.reserve(kReplacementBuffer);
    if (pending_.size() + bytes.size() <= kReplacementBuffer) {
        pending_.append(bytes);
        return kDosOk;
    }
    if (const DosResult error = Drain(); error != kDosOk) return error;
    if (bytes.size() < kReplacementBuffer) {
        pending_.append(bytes);
        return kDosOk;
    }
    pending_.assign(bytes);
    return Drain();
}

DosResult ReplacementFile::WriteLine(std::string_view text) {
    std::string line(text);
    line.append("\r\n");
    return Write(line);
}

DosResult ReplacementFile::Commit() {
    if (!fd_) return kDosInvalidHandle;
    if (const DosResult error = Drain(); error != kDosOk) return error;
    // The data reaches the disk before the name does, so a crash after the rename cannot leave
    // the list empty or short.
    if (fsync(fd_.get()) != 0) return Fail(kIoWriteError, "write", DosErrorFromErrno(errno));
    if (const DosResult closed = CloseFd(fd_); closed != kDosOk)
        return Fail(kIoCloseError, "close", closed);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(kIoRenameError, "rename", DosErrorForPath(errno, target_));
    const std::string dir = NativeDirectoryOf(target_);
    const UniqueFd dirFd(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems cannot flush a directory; the rename itself has been made.
    if (dirFd) (void)!fsync(dirFd.get());
    made_ = false;
    return kDosOk;
}

void ReplacementFile::Abandon() {
    pending_.clear();
    fd_.reset();  // the file is thrown away: how its close went does not matter
    if (made_) {
        unlink(temporary_.c_str());
        made_ = false;
    }
}

DosResult ReplaceFileContent(std::string_view target, std::string_view temporaryName,
                             std::string_view content, ReplacementFile* file) {
    ReplacementFile local;
    ReplacementFile& used = file ? *file : local;
    DosResult error = used.Create(target, temporaryName);
    if (error == kDosOk) error = used.Write(content);
    if (error == kDosOk) error = used.Commit();
    return error;
}
