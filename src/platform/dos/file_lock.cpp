// Advisory record locks through fcntl.
#include "platform/dos/file_lock.h"

#include <fcntl.h>

#include <cerrno>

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
