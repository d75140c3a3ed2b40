// Closing an owned descriptor, once.
#include "platform/host/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) {
        const int saved = errno;  // a close in a destructor leaves the caller's errno alone
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

int UniqueFd::close() noexcept {
    if (fd_ < 0) return EBADF;
    const int r = ::close(std::exchange(fd_, -1));
    return r == 0 ? 0 : errno;
}

bool MakePipe(PipeEnds& ends, int flags) {
    int fds[2];
    if (pipe2(fds, flags) != 0) {
        ends.read.reset();
        ends.write.reset();
        return false;
    }
    ends.read.reset(fds[0]);
    ends.write.reset(fds[1]);
    return true;
}
