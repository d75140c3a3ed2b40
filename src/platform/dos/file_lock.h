// Advisory record locks on open files, for the file services: the list locks, the work files
// of replacements, the busy file and the caller's record in USER.LST.
#pragma once

#include <sys/types.h>

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) an advisory lock over
// the bytes from start on (length 0: to the end of the file, and beyond) of an open file,
// waiting for it when wait is true. 0, or -1 with errno set.
int SetFileLock(int fd, short type, bool wait, off_t start = 0, off_t length = 0);
inline int SetWholeFileLock(int fd, short type, bool wait) {
    return SetFileLock(fd, type, wait);
}
