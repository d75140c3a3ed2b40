// The one advisory lock primitive of the file services: a POSIX record lock (an open file
// description lock where the kernel has them) on an open file, for the list locks, the work
// files, the busy file and the caller's record.
#pragma once

#include <sys/types.h>

// For the file services: sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) an advisory lock over
// the bytes from start on (length 0: to the end of the file, and beyond) of an open file,
// waiting for it when wait is true. 0, or -1 with errno set.
int SetFileLock(int fd, short type, bool wait, off_t start = 0, off_t length = 0);
inline int SetWholeFileLock(int fd, short type, bool wait) {
    return SetFileLock(fd, type, wait);
}
