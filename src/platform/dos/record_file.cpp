// Record files on the host: fixed-size records read one at a time or from blocks read
// ahead, written whole or not at all, and locked one record at a time.
#include "platform/dos/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/file_handles.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/paths.h"

DosResult RecordFile::Open(std::string_view name, uint8_t mode) {
    fd_.reset();
    path_ = ResolvePath(name);
    mode_ = mode;
    position_ = 0;
    blockFirst_ = -1;
    DosResult error;
    fd_ = OpenPath(path_, O_RDWR, error);
    return error;
}

DosResult RecordFile::Create(std::string_view name) {
    fd_.reset();
    path_ = ResolvePath(name);
    mode_ = kOpenCompatible;
    position_ = 0;
    blockFirst_ = -1;
    DosResult error;
    fd_ = OpenPath(path_, O_RDWR | O_CREAT | O_TRUNC, error);
    return error;
}

DosResult RecordFile::Seek(int64_t record) {
    if (!fd_) return kDosInvalidHandle;
    if (record < 0) return kDosSeekError;
    position_ = record;
    return kDosOk;
}

DosResult RecordFile::SeekEnd() {
    int64_t count = RecordCount();
    if (count < 0) return !fd_ ? kDosInvalidHandle : kDosSeekError;
    position_ = count;
    return kDosOk;
}

void RecordFile::ReadAhead(std::size_t records) {
    readAhead_ = records > 1 ? records : 0;
    block_.clear();
    blockFirst_ = -1;
}

DosResult RecordFile::Read(void* record) {
    if (!fd_) return kDosInvalidHandle;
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
                const ssize_t n = pread(fd_.get(), block_.data() + got, block_.size() - got,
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
        ssize_t n = pread(fd_.get(), out + done, recordSize_ - done, at + static_cast<off_t>(done));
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

DosResult RecordFile::Write(const void* record) {
    if (!fd_) return kDosInvalidHandle;
    blockFirst_ = -1;  // what was read ahead may hold the old record
    const char* in = static_cast<const char*>(record);
    const off_t at = static_cast<off_t>(position_ * static_cast<int64_t>(recordSize_));
    // What the record held, so that a write that fails part way (a full disk) can put it
    // back: a record is replaced whole or not at all.
    struct stat st;
    const off_t oldSize = fstat(fd_.get(), &st) == 0 ? st.st_size : -1;
    std::string old(recordSize_, '\0');
    const ssize_t had = pread(fd_.get(), old.data(), recordSize_, at);
    std::size_t done = 0;
    while (done < recordSize_) {
        ssize_t n = pwrite(fd_.get(), in + done, recordSize_ - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const DosResult error = n < 0 ? DosErrorFromErrno(errno) : kDosShortWrite;
            if (done > 0 && had > 0) {
                const std::size_t back = std::min(done, static_cast<std::size_t>(had));
                (void)!pwrite(fd_.get(), old.data(), back, at);
            }
            if (done > 0 && oldSize >= 0 && at + static_cast<off_t>(done) > oldSize)
                (void)!ftruncate(fd_.get(), oldSize);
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
DosResult LockBytes(int fd, short type, off_t start, off_t length) {
    if (SetFileLock(fd, type, true, start, length) == 0) return kDosOk;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return kDosOk;
    return DosErrorFromErrno(errno);
}

}  // namespace

DosResult RecordFile::LockRecord(int64_t record) {
    if (!fd_) return kDosInvalidHandle;
    if (record < 0) return kDosSeekError;
    const off_t size = static_cast<off_t>(recordSize_);
    return LockBytes(fd_.get(), F_WRLCK, static_cast<off_t>(record) * size, size);
}

DosResult RecordFile::UnlockRecord(int64_t record) {
    if (!fd_) return kDosInvalidHandle;
    if (record < 0) return kDosSeekError;
    const off_t size = static_cast<off_t>(recordSize_);
    return LockBytes(fd_.get(), F_UNLCK, static_cast<off_t>(record) * size, size);
}

int64_t RecordFile::RecordCount() const {
    if (!fd_ || recordSize_ == 0) return -1;
    struct stat st;
    if (fstat(fd_.get(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(recordSize_);
}

DosResult RecordFile::Close() {
    return CloseFd(fd_);
}
