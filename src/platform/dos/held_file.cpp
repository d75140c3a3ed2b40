// Held marks. The lock is the proof of life: the kernel (or, on NFS, the lock server) drops it
// when its run ends in any way, so no pid has to be trusted and a pid reused by another program
// fools nobody. The pid in the mark is there for the SysOp and the log.
#include "platform/dos/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/dos/dos_error.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/path_match.h"
#include "platform/dos/paths.h"
#include "platform/host/unique_fd.h"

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

DosResult WriteWhole(int fd, std::string_view bytes) {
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
// will stand for. None with error set when it cannot be made.
UniqueFd MakePrivateMark(const std::string& privateName, std::string_view content,
                         DosResult& error) {
    // A private name left by a run that was killed right here is only ever ours to reuse.
    unlink(privateName.c_str());
    UniqueFd fd(
        open(privateName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        error = DosErrorForPath(errno, privateName);
        return fd;
    }
    // Without locks on this file system the mark still keeps others out by being there.
    (void)LockWhole(fd.get());
    error = WriteWhole(fd.get(), content);
    // On the disk before its name is: a power cut must not leave an empty mark behind.
    if (error == kDosOk && fsync(fd.get()) != 0) error = DosErrorFromErrno(errno);
    if (error != kDosOk) {
        fd.reset();
        unlink(privateName.c_str());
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
    const UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return Standing::Gone;
        // A mark this run may not even open (another owner) is left to the one who made it.
        return Standing::Held;
    }
    struct stat opened {};
    // Replaced between the look and the open: look again.
    if (fstat(fd.get(), &opened) != 0 || !SameFile(named, opened)) return Standing::Gone;
    if (BeingMade(opened) || LockWhole(fd.get()) != LockAnswer::Taken) return Standing::Held;
    struct stat again {};
    if (lstat(path.c_str(), &again) != 0 || !SameFile(again, opened)) return Standing::Gone;
    claim.leftBehind = ReadStart(fd.get());
    if (unlink(path.c_str()) != 0) return errno == ENOENT ? Standing::Gone : Standing::Refused;
    claim.tookOver = true;
    return Standing::Removed;
}

void Keep(HeldFile& held, UniqueFd fd, const std::string& path, const struct stat& st) {
    held.fd = std::move(fd);
    held.path = path;
    held.device = static_cast<uint64_t>(st.st_dev);
    held.inode = static_cast<uint64_t>(st.st_ino);
}

// A file system without hard links (FAT): the mark is made under its own name at once and
// locked right after, which leaves a moment in which it stands unlocked. A run that looks just
// then finds it empty and new, and leaves it alone.
DosResult MakeInPlace(const std::string& path, std::string_view content, HeldFile& held,
                      HeldFileClaim& claim) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return errno == EEXIST ? kDosOk : DosErrorForPath(errno, path);
    (void)LockWhole(fd.get());
    struct stat st {};
    const DosResult error =
        fstat(fd.get(), &st) == 0 ? WriteWhole(fd.get(), content) : DosErrorFromErrno(errno);
    if (error != kDosOk) {
        unlink(path.c_str());
        return error;
    }
    Keep(held, std::move(fd), path, st);
    claim.claimed = true;
    return kDosOk;
}

}  // namespace

DosResult ClaimHeldFile(std::string_view name, std::string_view content, HeldFile& held,
                        HeldFileClaim& claim) {
    claim = {};
    // A mark this run still held is given up for the new one; it was this run's own.
    ReleaseHeldFile(held).Ignore();
    const std::string path = ResolvePath(name);
    const std::string privateName = path + "-" + std::to_string(getpid()) + ".$$$";
    for (int turn = 0; turn < kClaimTurns; ++turn) {
        DosResult error = kDosOk;
        UniqueFd fd = MakePrivateMark(privateName, content, error);
        if (!fd) return error;
        // link() never replaces and never follows a link under the new name: of all runs that
        // try at once exactly one succeeds, also over NFS.
        const int linked = link(privateName.c_str(), path.c_str());
        const int linkErrno = errno;
        unlink(privateName.c_str());
        if (linked == 0) {
            struct stat st {};
            if (fstat(fd.get(), &st) != 0) {
                error = DosErrorFromErrno(errno);
                unlink(path.c_str());
                return error;
            }
            Keep(held, std::move(fd), path, st);
            claim.claimed = true;
            return kDosOk;
        }
        fd.reset();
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

DosResult ReleaseHeldFile(HeldFile& held) {
    if (!held.fd) return kDosOk;
    DosResult result = kDosOk;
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
    held.fd.reset();
    held = {};
    return result;
}

bool HeldFileInUse(std::string_view name) {
    const std::string path = ResolvePath(name);
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) return false;
    if (S_ISDIR(named.st_mode)) return true;
    if (!S_ISREG(named.st_mode)) return false;
    const UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return errno != ENOENT;
#ifdef F_OFD_GETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd.get(), F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
#else
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd.get(), F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
#endif
    return held;
}
