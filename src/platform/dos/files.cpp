// DOS file services on the host. Each operation resolves its name, does its work with plain
// descriptor calls and answers with the DOS error number DOS would have given, so callers can
// keep LastDosError and PendingIoError as the system always has.
#include "platform/dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/dos/exit.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/host_config.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/path_match.h"

namespace {

constexpr std::size_t kReadChunk = 4096;

bool HasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// Splits a DOS or native pattern into its directory (resolved) and its last component.
void SplitPattern(std::string_view pattern, std::string& dir, std::string& last) {
    std::string p(pattern);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
        std::string dirPart = p.substr(0, slash + 1);
        last = p.substr(slash + 1);
        dir = ResolvePath(dirPart);
    } else if (p.size() >= 2 && p[1] == ':') {
        dir = ResolvePath(p.substr(0, 2) + "/");
        last = p.substr(2);
    } else {
        dir.assign(1, '.');
        last = p;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
}

DirEntry MakeEntry(const std::string& dir, const std::string& name, const struct stat& st) {
    DirEntry e;
    e.name = name;
    e.path = dir == "." ? name : JoinPath(dir, name);
    e.isDirectory = S_ISDIR(st.st_mode);
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return e;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t WriteAll(int fd, std::string_view data) {
    // Text files are only ever written at their end. A write that fails part way (a full
    // disk) is cut off again, so the file never ends in half a line.
    const off_t start = lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const uint16_t error = n < 0 ? DosErrorFromErrno(errno) : kDosShortWrite;
            if (done > 0 && start >= 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    return kDosOk;
}

// Opens a native path; a directory is refused the way DOS refuses it (access denied).
int OpenPath(const std::string& path, int flags, uint16_t& error) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = DosErrorForPath(errno, path);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        NoteSystemError(EISDIR);
        error = kDosAccessDenied;
        return -1;
    }
    error = kDosOk;
    return fd;
}

// The offset of the first Ctrl-Z among the first size bytes of fd, -1 when there is none.
off_t FirstCtrlZ(int fd, off_t size, uint16_t& error) {
    error = kDosOk;
    char chunk[1 << 16];
    off_t at = 0;
    while (at < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(sizeof chunk, size - at));
        const ssize_t n = pread(fd, chunk, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = DosErrorFromErrno(errno);
            return -1;
        }
        if (n == 0) break;
        if (const void* z = memchr(chunk, kCtrlZ, static_cast<std::size_t>(n)))
            return at + (static_cast<const char*>(z) - chunk);
        at += n;
    }
    return -1;
}

uint16_t CloseFd(int& fd) {
    if (fd < 0) return kDosInvalidHandle;
    int r = close(fd);
    fd = -1;
    return r == 0 ? kDosOk : DosErrorFromErrno(errno);
}

}  // namespace

// ---- Directory search ----------------------------------------------------------------------

uint16_t FindFiles(std::string_view pattern, std::vector<DirEntry>& found) {
    found.clear();
    if (pattern.empty()) return kDosFileNotFound;
    std::string dir, last;
    SplitPattern(pattern, dir, last);
    // A search that finds nothing is a missing name to the host as well.
    if (!IsDirectory(dir)) {
        NoteSystemError(ENOENT);
        return kDosPathNotFound;
    }
    struct stat st;
    if (last.empty() || last == ".") {
        // A name ending in a separator: the directory itself.
        if (stat(dir.c_str(), &st) != 0) return kDosPathNotFound;
        DirEntry e = MakeEntry(NativeDirectoryOf(dir), dir, st);
        e.path = dir;
        found.push_back(e);
        return kDosOk;
    }
    if (!HasWildcard(last)) {
        std::string match = MatchInDirectory(dir, last);
        std::string path = match.empty() ? std::string() : JoinPath(dir, match);
        if (match.empty() || lstat(path.c_str(), &st) != 0) {
            NoteSystemError(ENOENT);
            return kDosFileNotFound;
        }
        if (S_ISLNK(st.st_mode)) stat(path.c_str(), &st);
        found.push_back(MakeEntry(dir, match, st));
        return kDosOk;
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
        return DosErrorFromErrno(errno) == kDosFileNotFound ? kDosPathNotFound
                                                            : DosErrorFromErrno(errno);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (WildcardMatch(last, n)) names.emplace_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string path = JoinPath(dir, n);
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
        found.push_back(MakeEntry(dir, n, st));
    }
    return found.empty() ? kDosNoMoreFiles : kDosOk;
}

uint16_t SearchEntry(std::string_view name, DirEntry* entry) {
    std::vector<DirEntry> found;
    uint16_t r = FindFiles(name, found);
    if (r == kDosOk && entry) *entry = found.front();
    return r;
}

bool WritableByOthers(std::string_view name) {
    struct stat info {};
    if (stat(ResolvePath(name).c_str(), &info) != 0) return false;
    return (info.st_mode & S_IWOTH) != 0;
}

uint16_t GetFileSize(std::string_view name, uint64_t& size) {
    std::string path = ResolvePath(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return DosErrorForPath(errno, path);
    size = static_cast<uint64_t>(st.st_size);
    return kDosOk;
}

bool ShareInstalled() {
    return Host().Share();
}

// ---- Whole files ---------------------------------------------------------------------------

uint16_t DeleteFile(std::string_view name) {
    std::string path = ResolvePath(name);
    if (IsDirectory(path)) return kDosAccessDenied;
    if (unlink(path.c_str()) == 0) return kDosOk;
    return DosErrorForPath(errno, path);
}

uint16_t RenameFile(std::string_view from, std::string_view to) {
    std::string src = ResolvePath(from);
    std::string dst = ResolvePath(to);
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return DosErrorForPath(errno, src);
    if (src != dst && lstat(dst.c_str(), &st) == 0) return kDosAccessDenied;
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
        path = link[0] == '/' ? link : JoinPath(NativeDirectoryOf(path), link);
    }
    return path;
}

uint16_t ReadFileBytes(std::string_view name, std::string& bytes, uint64_t from) {
    bytes.clear();
    const std::string path = ResolvePath(name);
    uint16_t error;
    int fd = OpenPath(path, O_RDONLY, error);
    if (fd < 0) return error;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > from)
        bytes.reserve(static_cast<std::size_t>(static_cast<uint64_t>(st.st_size) - from));
    char chunk[1 << 16];
    off_t at = static_cast<off_t>(from);
    for (;;) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, at);
        if (n > 0) at += n;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = DosErrorFromErrno(errno);
            close(fd);
            return error;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return kDosOk;
}

uint16_t GetFileStamp(std::string_view name, FileStamp& stamp) {
    const std::string path = ResolvePath(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return DosErrorForPath(errno, path);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    return kDosOk;
}

BlockReader::~BlockReader() {
    Close();
}

uint16_t BlockReader::Open(std::string_view name) {
    Close();
    uint16_t error;
    fd_ = OpenPath(ResolvePath(name), O_RDONLY, error);
    return error;
}

uint16_t BlockReader::ReadAt(uint64_t offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    if (fd_ < 0) {
        bytes.clear();
        return kDosInvalidHandle;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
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

uint16_t BlockReader::Stamp(FileStamp& stamp) const {
    struct stat st;
    if (fd_ < 0) return kDosInvalidHandle;
    if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    return kDosOk;
}

void BlockReader::Close() {
    if (fd_ >= 0) (void)CloseFd(fd_);
}

ReplacementFile::~ReplacementFile() {
    Abandon();
}

uint16_t ReplacementFile::Fail(int code, std::string_view operation, uint16_t error) {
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
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Leftover::Gone;
        if (errno == ELOOP) return unlink(path.c_str()) == 0 ? Leftover::Gone : Leftover::Blocking;
        return errno == EACCES ? Leftover::Live : Leftover::Blocking;
    }
    Leftover result = Leftover::Live;
    struct stat held, named;
    if (fstat(fd, &held) != 0 || S_ISDIR(held.st_mode)) {
        result = Leftover::Blocking;
    } else if (SetWholeFileLock(fd, F_RDLCK, false) == 0) {
        const bool same = stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                          named.st_ino == held.st_ino;
        result = !same || unlink(path.c_str()) == 0 ? Leftover::Gone : Leftover::Blocking;
    }
    close(fd);
    return result;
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

uint16_t ReplacementFile::Create(std::string_view target, std::string_view temporaryName) {
    Abandon();
    target_ = FollowLinks(target);
    const std::string dir = NativeDirectoryOf(target_);
    // A work file left behind by a run that was killed is ours to throw away; one that another
    // writer is still writing is left to it, and this writer takes the next free name. A new
    // file is made, never one opened through a link planted under its name.
    ClearLeftovers(dir, temporaryName);
    constexpr unsigned kWriters = 1000;
    for (unsigned n = 0, tries = 0; fd_ < 0 && tries < 4 * kWriters; ++tries) {
        const std::string name = TemporaryNameFor(temporaryName, n);
        temporary_ = dir.empty() ? name : JoinPath(dir, name);
        const int fd =
            open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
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
        if (SetWholeFileLock(fd, F_WRLCK, true) != 0 || fstat(fd, &st) != 0) {
            const int err = errno;
            close(fd);
            unlink(temporary_.c_str());
            failureCode_ = kIoCreateError;
            failureOperation_ = "create";
            return DosErrorFromErrno(err);
        }
        if (st.st_nlink == 0) {
            close(fd);
            continue;
        }
        fd_ = fd;
    }
    if (fd_ < 0) {
        failureCode_ = kIoCreateError;
        failureOperation_ = "create";
        return kDosFileExists;
    }
    made_ = true;
    struct stat old;
    if (stat(target_.c_str(), &old) == 0) {
        // Same readers as before: a list kept private stays private.
        if (fchmod(fd_, old.st_mode & 07777) != 0)
            return Fail(kIoCreateError, "create", DosErrorFromErrno(errno));
        // Only the superuser may give a file away; anyone else keeps the file as his own.
        (void)!fchown(fd_, old.st_uid, old.st_gid);
    }
    return kDosOk;
}

// What gathers before it goes to the temporary file in one write.
constexpr std::size_t kReplacementBuffer = 1 << 20;

uint16_t ReplacementFile::Drain() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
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

uint16_t ReplacementFile::Flush() {
    if (fd_ < 0) return kDosInvalidHandle;
    return Drain();
}

uint16_t ReplacementFile::Write(std::string_view bytes) {
    if (fd_ < 0) return kDosInvalidHandle;
    if (pending_.capacity() < kReplacementBuffer) pending_.reserve(kReplacementBuffer);
    if (pending_.size() + bytes.size() <= kReplacementBuffer) {
        pending_.append(bytes);
        return kDosOk;
    }
    if (const uint16_t error = Drain(); error != kDosOk) return error;
    if (bytes.size() < kReplacementBuffer) {
        pending_.append(bytes);
        return kDosOk;
    }
    pending_.assign(bytes);
    return Drain();
}

uint16_t ReplacementFile::WriteLine(std::string_view text) {
    std::string line(text);
    line.append("\r\n");
    return Write(line);
}

uint16_t ReplacementFile::Commit() {
    if (fd_ < 0) return kDosInvalidHandle;
    if (const uint16_t error = Drain(); error != kDosOk) return error;
    // The data reaches the disk before the name does, so a crash after the rename cannot leave
    // the list empty or short.
    if (fsync(fd_) != 0) return Fail(kIoWriteError, "write", DosErrorFromErrno(errno));
    if (const uint16_t closed = CloseFd(fd_); closed != kDosOk)
        return Fail(kIoCloseError, "close", closed);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail(kIoRenameError, "rename", DosErrorForPath(errno, target_));
    const std::string dir = NativeDirectoryOf(target_);
    const int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // Some file systems cannot flush a directory; the rename itself has been made.
        (void)!fsync(dirFd);
        close(dirFd);
    }
    made_ = false;
    return kDosOk;
}

void ReplacementFile::Abandon() {
    pending_.clear();
    if (fd_ >= 0) (void)CloseFd(fd_);
    if (made_) {
        unlink(temporary_.c_str());
        made_ = false;
    }
}

uint16_t ReplaceFileContent(std::string_view target, std::string_view temporaryName,
                            std::string_view content, ReplacementFile* file) {
    ReplacementFile local;
    ReplacementFile& used = file ? *file : local;
    uint16_t error = used.Create(target, temporaryName);
    if (error == kDosOk) error = used.Write(content);
    if (error == kDosOk) error = used.Commit();
    return error;
}

// ---- Text files ----------------------------------------------------------------------------

std::size_t RawLineLength(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

std::string_view TextLineOf(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    return raw.substr(0, kMaxTextLine);
}

TextReader::~TextReader() {
    if (fd_ >= 0) close(fd_);
}

uint16_t TextReader::Open(std::string_view name) {
    if (fd_ >= 0) CloseFd(fd_);
    path_ = ResolvePath(name);
    buffer_.clear();
    pos_ = 0;
    eof_ = false;
    afterCr_ = false;
    error_ = kDosOk;
    uint16_t error;
    fd_ = OpenPath(path_, O_RDONLY, error);
    return error;
}

bool TextReader::Fill() {
    if (eof_ || fd_ < 0) return false;
    buffer_.erase(0, pos_);
    pos_ = 0;
    std::size_t old = buffer_.size();
    buffer_.resize(old + kReadChunk);
    ssize_t n;
    do {
        n = read(fd_, buffer_.data() + old, kReadChunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        buffer_.resize(old);
        eof_ = true;
        if (n < 0) error_ = DosErrorFromErrno(errno);
        return false;
    }
    buffer_.resize(old + static_cast<std::size_t>(n));
    return true;
}

bool TextReader::ReadLine(std::string& line) {
    line.clear();
    SkipLfOfCrLf();
    bool any = false;
    for (;;) {
        if (pos_ >= buffer_.size() && !Fill()) break;
        char c = buffer_[pos_++];
        if (c == kCtrlZ) {
            // Everything behind a Ctrl-Z is not part of the file.
            eof_ = true;
            buffer_.clear();
            pos_ = 0;
            break;
        }
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            // CR LF, and a CR alone, end the line; the LF of a CR LF is passed over next time.
            afterCr_ = true;
            return true;
        }
        if (line.size() < kMaxTextLine) line.push_back(c);
    }
    return any;
}

void TextReader::SkipLfOfCrLf() {
    if (!afterCr_) return;
    afterCr_ = false;
    if (pos_ >= buffer_.size() && !Fill()) return;
    if (buffer_[pos_] == '\n') ++pos_;
}

bool TextReader::AtEnd() {
    SkipLfOfCrLf();
    if (pos_ >= buffer_.size() && !Fill()) return true;
    return buffer_[pos_] == kCtrlZ;
}

uint16_t TextReader::Close() {
    buffer_.clear();
    pos_ = 0;
    return CloseFd(fd_);
}

TextWriter::~TextWriter() {
    (void)PutBackTail();
    if (fd_ >= 0) close(fd_);
}

uint16_t TextWriter::Create(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_ >= 0) (void)Close();
    path_ = ResolvePath(name);
    uint16_t error;
    // Every write goes to the end, as the writes of an append-open do: a line another node
    // appends to a list while it is being written anew stays whole instead of being written
    // over.
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, error);
    return error;
}

uint16_t TextWriter::CreateNew(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_ >= 0) (void)Close();
    path_ = ResolvePath(name);
    uint16_t error;
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error);
    return error;
}

uint16_t TextWriter::CreateWorkFile(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_ >= 0) CloseFd(fd_);
    path_ = ResolvePath(name);
    // What an earlier run left under the name goes first, by unlink: a link planted there is
    // removed, and the file it names is never opened.
    if (unlink(path_.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno);
    uint16_t error;
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error);
    return error;
}

uint16_t TextWriter::Append(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_ >= 0) (void)Close();
    path_ = ResolvePath(name);
    uint16_t error;
    // No O_CREAT and no O_TRUNC: an append-open that fails leaves the file as it was.
    int fd = OpenPath(path_, O_RDWR | O_APPEND, error);
    if (fd < 0) return error;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = DosErrorFromErrno(errno);
        close(fd);
        return error;
    }
    // Every reader stops at the first Ctrl-Z, wherever it lies, so new lines go in its place:
    // an appended line is seen by all of them. An editor's end mark near the end (with the
    // padding behind it) is written over; what lies further behind a mark (lines another
    // program added after it, old sectors) is kept behind the new lines, mark first, so the
    // file reads as before plus the new lines.
    const off_t size = st.st_size;
    const off_t mark = FirstCtrlZ(fd, size, error);
    if (error != kDosOk) {
        close(fd);
        return error;
    }
    const off_t end = mark >= 0 ? mark : size;
    if (mark >= 0 && size - mark > static_cast<off_t>(kCtrlZWindow)) {
        keptTail_.resize(static_cast<std::size_t>(size - mark));
        if (pread(fd, keptTail_.data(), keptTail_.size(), mark) !=
            static_cast<ssize_t>(keptTail_.size())) {
            error = errno != 0 ? DosErrorFromErrno(errno) : kDosReadFault;
            keptTail_.clear();
            close(fd);
            return error;
        }
    }
    if (mark >= 0 && ftruncate(fd, mark) != 0) {
        error = DosErrorFromErrno(errno);
        keptTail_.clear();
        close(fd);
        return error;
    }
    // A hand-edited list may end without a line end; a new line is not glued onto its last.
    const off_t kept = end;
    char last = '\n';
    if (kept > 0 && pread(fd, &last, 1, kept - 1) != 1) last = '\n';
    pendingLineEnd_ = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
    fd_ = fd;
    return kDosOk;
}

uint16_t TextWriter::AppendOrCreate(std::string_view name, bool& created) {
    created = false;
    uint16_t r = Append(name);
    if (r != kDosFileNotFound) return r;
    // Only a file that is not there is created; O_EXCL keeps a file that appeared meanwhile.
    uint16_t error;
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_EXCL, error);
    if (fd_ >= 0) {
        created = true;
        return kDosOk;
    }
    if (error == kDosFileExists) return Append(name);
    return error;
}

uint16_t TextWriter::Write(std::string_view text) {
    if (fd_ < 0) return kDosInvalidHandle;
    if (pendingLineEnd_.empty()) return WriteAll(fd_, text);
    std::string out(pendingLineEnd_);
    out.append(text);
    const uint16_t error = WriteAll(fd_, out);
    if (error == kDosOk) pendingLineEnd_ = {};
    return error;
}

uint16_t TextWriter::WriteLine(std::string_view text) {
    std::string line(text);
    line.append("\r\n");
    return Write(line);
}

uint16_t TextWriter::PutBackTail() {
    if (keptTail_.empty() || fd_ < 0) return kDosOk;
    const uint16_t error = WriteAll(fd_, keptTail_);
    keptTail_.clear();
    return error;
}

uint16_t TextWriter::Close() {
    const uint16_t tail = PutBackTail();
    const uint16_t closed = CloseFd(fd_);
    return tail != kDosOk ? tail : closed;
}

// ---- Record files --------------------------------------------------------------------------

RecordFile::~RecordFile() {
    if (fd_ >= 0) close(fd_);
}

uint16_t RecordFile::Open(std::string_view name, uint8_t mode) {
    if (fd_ >= 0) CloseFd(fd_);
    path_ = ResolvePath(name);
    mode_ = mode;
    position_ = 0;
    blockFirst_ = -1;
    uint16_t error;
    fd_ = OpenPath(path_, O_RDWR, error);
    return error;
}

uint16_t RecordFile::Create(std::string_view name) {
    if (fd_ >= 0) CloseFd(fd_);
    path_ = ResolvePath(name);
    mode_ = kOpenCompatible;
    position_ = 0;
    blockFirst_ = -1;
    uint16_t error;
    fd_ = OpenPath(path_, O_RDWR | O_CREAT | O_TRUNC, error);
    return error;
}

uint16_t RecordFile::Seek(int64_t record) {
    if (fd_ < 0) return kDosInvalidHandle;
    if (record < 0) return kDosSeekError;
    position_ = record;
    return kDosOk;
}

uint16_t RecordFile::SeekEnd() {
    int64_t count = RecordCount();
    if (count < 0) return fd_ < 0 ? kDosInvalidHandle : kDosSeekError;
    position_ = count;
    return kDosOk;
}

void RecordFile::ReadAhead(std::size_t records) {
    readAhead_ = records > 1 ? records : 0;
    block_.clear();
    blockFirst_ = -1;
}

uint16_t RecordFile::Read(void* record) {
    if (fd_ < 0) return kDosInvalidHandle;
    char* out = static_cast<char*>(record);
    if (readAhead_ > 0) {
        const auto inBlock = [&] {
            return blockFirst_ >= 0 && position_ >= blockFirst_ &&
                   static_cast<std::size_t>(position_ - blockFirst_ + 1) * recordSize_ <=
                       block_.size();
        };
        if (!inBlock()) {
            block_.resize(readAhead_ * recordSize_);
            std::size_t got = 0;
            const off_t at = static_cast<off_t>(position_ * static_cast<int64_t>(recordSize_));
            while (got < block_.size()) {
                const ssize_t n = pread(fd_, block_.data() + got, block_.size() - got,
                                        at + static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    block_.clear();
                    blockFirst_ = -1;
                    return DosErrorFromErrno(errno);
                }
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            block_.resize(got);
            blockFirst_ = position_;
        }
        if (inBlock()) {
            std::memcpy(out, block_.data() + (position_ - blockFirst_) * recordSize_, recordSize_);
            ++position_;
            return kDosOk;
        }
        // The end of the file: the record is read on its own, short as DOS reads it.
    }
    std::size_t done = 0;
    const off_t at = static_cast<off_t>(position_ * static_cast<int64_t>(recordSize_));
    while (done < recordSize_) {
        ssize_t n = pread(fd_, out + done, recordSize_ - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return DosErrorFromErrno(errno);
        }
        if (n == 0) {
            NoteSystemReason("short read: " + std::to_string(done) + " of " +
                             std::to_string(recordSize_) + " bytes");
            return kDosShortRead;
        }
        done += static_cast<std::size_t>(n);
    }
    ++position_;
    return kDosOk;
}

uint16_t RecordFile::Write(const void* record) {
    if (fd_ < 0) return kDosInvalidHandle;
    blockFirst_ = -1;  // what was read ahead may hold the old record
    const char* in = static_cast<const char*>(record);
    const off_t at = static_cast<off_t>(position_ * static_cast<int64_t>(recordSize_));
    // What the record held, so that a write that fails part way (a full disk) can put it
    // back: a record is replaced whole or not at all.
    struct stat st;
    const off_t oldSize = fstat(fd_, &st) == 0 ? st.st_size : -1;
    std::string old(recordSize_, '\0');
    const ssize_t had = pread(fd_, old.data(), recordSize_, at);
    std::size_t done = 0;
    while (done < recordSize_) {
        ssize_t n = pwrite(fd_, in + done, recordSize_ - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const uint16_t error = n < 0 ? DosErrorFromErrno(errno) : kDosShortWrite;
            if (done > 0 && had > 0) {
                const std::size_t back = std::min(done, static_cast<std::size_t>(had));
                (void)!pwrite(fd_, old.data(), back, at);
            }
            if (done > 0 && oldSize >= 0 && at + static_cast<off_t>(done) > oldSize)
                (void)!ftruncate(fd_, oldSize);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    ++position_;
    return kDosOk;
}

namespace {

// A lock on bytes [start, start + length) of fd: F_WRLCK waits for it, F_UNLCK lets go. A file
// system that keeps no locks leaves the record unlocked, as it always was.
uint16_t LockBytes(int fd, short type, off_t start, off_t length) {
    if (SetFileLock(fd, type, true, start, length) == 0) return kDosOk;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return kDosOk;
    return DosErrorFromErrno(errno);
}

}  // namespace

uint16_t RecordFile::LockRecord(int64_t record) {
    if (fd_ < 0) return kDosInvalidHandle;
    if (record < 0) return kDosSeekError;
    const off_t size = static_cast<off_t>(recordSize_);
    return LockBytes(fd_, F_WRLCK, static_cast<off_t>(record) * size, size);
}

uint16_t RecordFile::UnlockRecord(int64_t record) {
    if (fd_ < 0) return kDosInvalidHandle;
    if (record < 0) return kDosSeekError;
    const off_t size = static_cast<off_t>(recordSize_);
    return LockBytes(fd_, F_UNLCK, static_cast<off_t>(record) * size, size);
}

int64_t RecordFile::RecordCount() const {
    if (fd_ < 0 || recordSize_ == 0) return -1;
    struct stat st;
    if (fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(recordSize_);
}

uint16_t RecordFile::Close() {
    return CloseFd(fd_);
}

// ---- Programs ------------------------------------------------------------------------------

namespace {

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs{CurrentDirectory()};
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        dirs.push_back(dir.empty() ? CurrentDirectory() : std::string(dir));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

// The file name in dir (native), matched ignoring case; a bare program name must also be
// executable, since the host marks programs that way rather than by extension.
std::string FindIn(const std::string& dir, std::string_view fileName, bool needExecutable) {
    std::string match = MatchInDirectory(dir, fileName);
    if (match.empty()) return {};
    std::string path = JoinPath(dir, match);
    if (!IsRegularFile(path)) return {};
    if (needExecutable && access(path.c_str(), X_OK) != 0) return {};
    return path;
}

}  // namespace

std::string SearchPath(std::string_view fileName) {
    for (const auto& dir : SearchDirectories()) {
        std::string found = FindIn(dir, fileName, false);
        if (!found.empty()) return found;
    }
    return {};
}

std::string FindProgram(std::string_view name, std::string_view firstDirectory) {
    const std::string base(name);
    const std::string candidates[] = {base + ".COM", base + ".EXE", base};
    if (!firstDirectory.empty()) {
        std::string dir = ResolvePath(firstDirectory);
        for (const auto& c : candidates) {
            std::string found = FindIn(dir, c, &c == &candidates[2]);
            if (!found.empty()) return found;
        }
    }
    const std::vector<std::string> dirs = SearchDirectories();
    for (const auto& c : candidates) {
        for (const auto& dir : dirs) {
            std::string found = FindIn(dir, c, &c == &candidates[2]);
            if (!found.empty()) return found;
        }
    }
    return {};
}
