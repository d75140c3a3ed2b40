// DOS text files on the host: a line reader that takes CR LF, LF and a lone CR as line ends
// and stops at a Ctrl-Z, and a writer that creates, appends (over a Ctrl-Z, never gluing a
// line onto an unfinished last one) and never leaves half a line behind.
#include "platform/dos/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/file_handles.h"
#include "platform/dos/paths.h"

namespace {

constexpr std::size_t kReadChunk = 4096;

DosResult WriteAll(int fd, std::string_view data) {
    // Text files are only ever written at their end. A write that fails part way (a full
    // disk) is cut off again, so the file never ends in half a line.
    const off_t start = lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const DosResult error = n < 0 ? DosErrorFromErrno(errno) : kDosShortWrite;
            if (done > 0 && start >= 0 && ftruncate(fd, start) == 0) lseek(fd, start, SEEK_SET);
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    return kDosOk;
}

// The offset of the first Ctrl-Z among the first size bytes of fd, -1 when there is none.
off_t FirstCtrlZ(int fd, off_t size, DosResult& error) {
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

}  // namespace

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

DosResult TextReader::Open(std::string_view name) {
    fd_.reset();
    path_ = ResolvePath(name);
    buffer_.clear();
    pos_ = 0;
    eof_ = false;
    afterCr_ = false;
    error_ = kDosOk;
    DosResult error;
    fd_ = OpenPath(path_, O_RDONLY, error);
    return error;
}

bool TextReader::Fill() {
    if (eof_ || !fd_) return false;
    buffer_.erase(0, pos_);
    pos_ = 0;
    std::size_t old = buffer_.size();
    buffer_.resize(old + kReadChunk);
    ssize_t n;
    do {
        n = read(fd_.get(), buffer_.data() + old, kReadChunk);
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

DosResult TextReader::Close() {
    buffer_.clear();
    pos_ = 0;
    return CloseFd(fd_);
}

TextWriter::~TextWriter() {
    PutBackTail().Ignore();  // a destructor has nobody to tell; Close reports it
}

DosResult TextWriter::Create(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_) Close().Ignore();  // the file left open is given up for the new one
    path_ = ResolvePath(name);
    DosResult error;
    // Every write goes to the end, as the writes of an append-open do: a line another node
    // appends to a list while it is being written anew stays whole instead of being written
    // over.
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, error);
    return error;
}

DosResult TextWriter::CreateNew(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_) Close().Ignore();  // the file left open is given up for the new one
    path_ = ResolvePath(name);
    DosResult error;
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error);
    return error;
}

DosResult TextWriter::CreateWorkFile(std::string_view name) {
    pendingLineEnd_ = {};
    fd_.reset();
    path_ = ResolvePath(name);
    // What an earlier run left under the name goes first, by unlink: a link planted there is
    // removed, and the file it names is never opened.
    if (unlink(path_.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno);
    DosResult error;
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, error);
    return error;
}

DosResult TextWriter::Append(std::string_view name) {
    pendingLineEnd_ = {};
    if (fd_) Close().Ignore();  // the file left open is given up for the new one
    path_ = ResolvePath(name);
    DosResult error;
    // No O_CREAT and no O_TRUNC: an append-open that fails leaves the file as it was.
    UniqueFd fd = OpenPath(path_, O_RDWR | O_APPEND, error);
    if (!fd) return error;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno);
    // Every reader stops at the first Ctrl-Z, wherever it lies, so new lines go in its place:
    // an appended line is seen by all of them. An editor's end mark near the end (with the
    // padding behind it) is written over; what lies further behind a mark (lines another
    // program added after it, old sectors) is kept behind the new lines, mark first, so the
    // file reads as before plus the new lines.
    const off_t size = st.st_size;
    const off_t mark = FirstCtrlZ(fd.get(), size, error);
    if (error != kDosOk) return error;
    const off_t end = mark >= 0 ? mark : size;
    if (mark >= 0 && size - mark > static_cast<off_t>(kCtrlZWindow)) {
        keptTail_.resize(static_cast<std::size_t>(size - mark));
        if (pread(fd.get(), keptTail_.data(), keptTail_.size(), mark) !=
            static_cast<ssize_t>(keptTail_.size())) {
            keptTail_.clear();
            return errno != 0 ? DosErrorFromErrno(errno) : kDosReadFault;
        }
    }
    if (mark >= 0 && ftruncate(fd.get(), mark) != 0) {
        keptTail_.clear();
        return DosErrorFromErrno(errno);
    }
    // A hand-edited list may end without a line end; a new line is not glued onto its last.
    const off_t kept = end;
    char last = '\n';
    if (kept > 0 && pread(fd.get(), &last, 1, kept - 1) != 1) last = '\n';
    pendingLineEnd_ = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
    fd_ = std::move(fd);
    return kDosOk;
}

DosResult TextWriter::AppendOrCreate(std::string_view name, bool& created) {
    created = false;
    DosResult r = Append(name);
    if (r != kDosFileNotFound) return r;
    // Only a file that is not there is created; O_EXCL keeps a file that appeared meanwhile.
    DosResult error;
    fd_ = OpenPath(path_, O_WRONLY | O_CREAT | O_EXCL, error);
    if (fd_.valid()) {
        created = true;
        return kDosOk;
    }
    if (error == kDosFileExists) return Append(name);
    return error;
}

DosResult TextWriter::Write(std::string_view text) {
    if (!fd_) return kDosInvalidHandle;
    if (pendingLineEnd_.empty()) return WriteAll(fd_.get(), text);
    std::string out(pendingLineEnd_);
    out.append(text);
    const DosResult error = WriteAll(fd_.get(), out);
    if (error == kDosOk) pendingLineEnd_ = {};
    return error;
}

DosResult TextWriter::WriteLine(std::string_view text) {
    std::string line(text);
    line.append("\r\n");
    return Write(line);
}

DosResult TextWriter::PutBackTail() {
    if (keptTail_.empty() || !fd_) return kDosOk;
    const DosResult error = WriteAll(fd_.get(), keptTail_);
    keptTail_.clear();
    return error;
}

DosResult TextWriter::Close() {
    const DosResult tail = PutBackTail();
    const DosResult closed = CloseFd(fd_);
    return tail != kDosOk ? tail : closed;
}
