// Shared-list locks: an fcntl write lock over the whole of a lock file beside the list.
#include "platform/dos/list_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/path_match.h"

std::string ListLockPath(std::string_view list) {
    return FollowLinks(list) + ".LCK";
}

ListLock::~ListLock() {
    Release();
}

ListLock::ListLock(ListLock&& other) noexcept
    : fd_(other.fd_), part_(other.part_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

ListLock& ListLock::operator=(ListLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        part_ = other.part_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

uint16_t ListLock::Acquire(std::string_view list, ListLockPart part) {
    return Take(list, part, true);
}

uint16_t ListLock::TryAcquire(std::string_view list, ListLockPart part) {
    return Take(list, part, false);
}

uint16_t ListLock::Take(std::string_view list, ListLockPart part, bool wait) {
    Release();
    path_ = ListLockPath(list);
    // The lock file is never written, so a link planted under its name is not followed.
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return DosErrorForPath(errno, path_);
    // Each part is one byte of the lock file.
    if (SetFileLock(fd, F_WRLCK, wait, static_cast<off_t>(part), 1) != 0) {
        const int err = errno;
        close(fd);
        NoteSystemError(err);
        // Held by another, or a file system that keeps no locks: either way not ours.
        return err == EAGAIN || err == EACCES || err == ENOLCK || err == EDEADLK
                   ? kDosLockViolation
                   : DosErrorFromErrno(err);
    }
    fd_ = fd;
    part_ = part;
    return kDosOk;
}

void ListLock::Release() {
    if (fd_ < 0) return;
    // Closing the descriptor ends its lock; the unlock first makes it plain on NFS, where the
    // close may be delayed.
    (void)SetFileLock(fd_, F_UNLCK, false, static_cast<off_t>(part_), 1);
    close(fd_);
    fd_ = -1;
}
