// Held marks. The lock is the proof of life: the kernel (or, on NFS, the lock server) drops it
// when its run ends in any way, so no pid has to be trusted and a pid reused by another program
// fools nobody. The pid in the mark is there for the SysOp and the log.
#include "platform/dos/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos/dos_error.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/path_match.h"
#include "platform/dos/paths.h"

namespace {

// How often a claim looks again when the name changes under it (another run took the mark
// over or let it go meanwhile). Each turn is one create and one look, never a wait.
constexpr int kClaimTurns = 8;
constexpr std::size_t kLeftBehindBytes = 512;
constexpr time_t kBeingMadeSeconds = 10;

enum class LockAnswer { Taken, HeldElsewhere, Unsupported };

// A write lock on the whole file, without waiting.
LockAnswer LockWhole(int fd) {
    if (SetWholeFileLock(fd, F_WRLCK, false) == 0) return LockAnswer::Taken;
    if (errno == EAGAIN || errno == EACCES) return LockAnswer::HeldElsewhere;
    return LockAnswer::Unsupported;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

uint16_t WriteWhole(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? DosErrorFromErrno(errno) : kDosShortWrite;
        done += static_cast<std::size_t>(n);
    }
    return kDosOk;
}

std::string ReadStart(int fd) {
    std::string bytes(kLeftBehindBytes, '\0');
    const ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// A new mark under a private name beside the real one, locked and written: what the real name
// will stand for. -1 with error set when it cannot be made.
int MakePrivateMark(const std::string& privateName, std::string_view content, uint16_t& error) {
    // A private name left by a run that was killed right here is only ever ours to reuse.
    unlink(privateName.c_str());
    const int fd =
        open(privateName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = DosErrorForPath(errno, privateName);
        return -1;
    }
    // Without locks on this file system the mark still keeps others out by being there.
    (void)LockWhole(fd);
    error = WriteWhole(fd, content);
    // On the disk before its name is: a power cut must not leave an empty mark behind.
    if (error == kDosOk && fsync(fd) != 0) error = DosErrorFromErrno(errno);
    if (error != kDosOk) {
        close(fd);
        unlink(privateName.c_str());
        return -1;
    }
    return fd;
}

// An empty mark made in the last moments is one that a run on a file system without links is
// still writing (see MakeInPlace); an empty one that is older was cut short by a crash.
bool BeingMade(const struct stat& st) {
    return st.st_size == 0 && time(nullptr) - st.st_mtime < kBeingMadeSeconds;
}

enum class Standing { Gone, Held, Removed, Refused };

// What stands under the mark's name when a claim finds it taken. A mark whose run is gone is
// removed here, while this run holds its lock: two runs that find it at once cannot both take
// it over, and neither can remove a new mark that took its place meanwhile.
Standing LookAtStandingMark(const std::string& path, HeldFileClaim& claim) {
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) return errno == ENOENT ? Standing::Gone : Standing::Held;
    if (!S_ISREG(named.st_mode)) {
        // No run makes a link, a pipe or a device under the mark's name; a directory cannot be
        // taken away and keeps the door closed as a mark would.
        if (S_ISDIR(named.st_mode)) return Standing::Refused;
        if (unlink(path.c_str()) != 0) return errno == ENOENT ? Standing::Gone : Standing::Refused;
        claim.tookOver = true;
        claim.leftBehind.clear();
        return Standing::Removed;
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Standing::Gone;
        // A mark this run may not even open (another owner) is left to the one who made it.
        return Standing::Held;
    }
    struct stat opened {};
    Standing standing = Standing::Held;
    if (fstat(fd, &opened) != 0 || !SameFile(named, opened)) {
        standing = Standing::Gone;  // replaced between the look and the open: look again
    } else if (!BeingMade(opened) && LockWhole(fd) == LockAnswer::Taken) {
        struct stat again {};
        if (lstat(path.c_str(), &again) != 0 || !SameFile(again, opened)) {
            standing = Standing::Gone;
        } else {
            claim.leftBehind = ReadStart(fd);
            if (unlink(path.c_str()) == 0) {
                claim.tookOver = true;
                standing = Standing::Removed;
            } else {
                standing = errno == ENOENT ? Standing::Gone : Standing::Refused;
            }
        }
    }
    close(fd);
    return standing;
}

void Keep(HeldFile& held, int fd, const std::string& path, const struct stat& st) {
    held.fd = fd;
    held.path = path;
    held.device = static_cast<uint64_t>(st.st_dev);
    held.inode = static_cast<uint64_t>(st.st_ino);
}

// A file system without hard links (FAT): the mark is made under its own name at once and
// locked right after, which leaves a moment in which it stands unlocked. A run that looks just
// then finds it empty and new, and leaves it alone.
uint16_t MakeInPlace(const std::string& path, std::string_view content, HeldFile& held,
                     HeldFileClaim& claim) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? kDosOk : DosErrorForPath(errno, path);
    (void)LockWhole(fd);
    struct stat st {};
    uint16_t error = fstat(fd, &st) == 0 ? WriteWhole(fd, content) : DosErrorFromErrno(errno);
    if (error != kDosOk) {
        unlink(path.c_str());
        close(fd);
        return error;
    }
    Keep(held, fd, path, st);
    claim.claimed = true;
    return kDosOk;
}

}  // namespace

uint16_t ClaimHeldFile(std::string_view name, std::string_view content, HeldFile& held,
                       HeldFileClaim& claim) {
    claim = {};
    (void)ReleaseHeldFile(held);
    const std::string path = ResolvePath(name);
    const std::string privateName = path + "-" + std::to_string(getpid()) + ".$$$";
    for (int turn = 0; turn < kClaimTurns; ++turn) {
        uint16_t error = kDosOk;
        const int fd = MakePrivateMark(privateName, content, error);
        if (fd < 0) return error;
        // link() never replaces and never follows a link under the new name: of all runs that
        // try at once exactly one succeeds, also over NFS.
        const int linked = link(privateName.c_str(), path.c_str());
        const int linkErrno = errno;
        unlink(privateName.c_str());
        if (linked == 0) {
            struct stat st {};
            if (fstat(fd, &st) != 0) {
                error = DosErrorFromErrno(errno);
                unlink(path.c_str());
                close(fd);
                return error;
            }
            Keep(held, fd, path, st);
            claim.claimed = true;
            return kDosOk;
        }
        close(fd);
        if (linkErrno == EPERM || linkErrno == ENOSYS || linkErrno == EOPNOTSUPP)
            return MakeInPlace(path, content, held, claim);
        if (linkErrno != EEXIST) return DosErrorForPath(linkErrno, path);
        switch (LookAtStandingMark(path, claim)) {
            case Standing::Gone:
            case Standing::Removed:
                continue;
            case Standing::Held:
            case Standing::Refused:
                return kDosOk;
        }
    }
    // The name kept changing hands: somebody else is busy with it.
    return kDosOk;
}

uint16_t ReleaseHeldFile(HeldFile& held) {
    if (held.fd < 0) return kDosOk;
    uint16_t result = kDosOk;
    struct stat named {};
    // The name is removed only while it is still this run's file: a mark another run made after
    // someone deleted this one by hand stays.
    if (lstat(held.path.c_str(), &named) == 0 &&
        static_cast<uint64_t>(named.st_dev) == held.device &&
        static_cast<uint64_t>(named.st_ino) == held.inode) {
        if (unlink(held.path.c_str()) != 0 && errno != ENOENT)
            result = DosErrorForPath(errno, held.path);
    }
    // The lock goes with the descriptor, after the name is gone: no other run ever sees this
    // mark unlocked.
    close(held.fd);
    held = {};
    return result;
}

bool HeldFileInUse(std::string_view name) {
    const std::string path = ResolvePath(name);
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) return false;
    if (S_ISDIR(named.st_mode)) return true;
    if (!S_ISREG(named.st_mode)) return false;
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;
#ifdef F_OFD_GETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
#else
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
#endif
    close(fd);
    return held;
}
