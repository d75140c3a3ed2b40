// Shared-list locks: an fcntl write lock over the whole of a lock file beside the list.
#include "platform/list_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/host_diagnostic.h"
#include "platform/path_match.h"

// An open file description lock, so two holders in one program exclude each other too; a
// kernel without those gets a process lock instead.
int SetFileLock(int fd, short type, bool wait, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
#ifdef F_OFD_SETLKW
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EINVAL) return -1;
        break;
    }
    lock.l_pid = 0;
#endif
    for (;;) {
        if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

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
