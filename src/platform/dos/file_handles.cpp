// The file services' shared descriptor steps.
#include "platform/dos/file_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/host_diagnostic.h"
#include "platform/dos/path_match.h"

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

uint16_t CloseFd(int& fd) {
    if (fd < 0) return kDosInvalidHandle;
    int r = close(fd);
    fd = -1;
    return r == 0 ? kDosOk : DosErrorFromErrno(errno);
}
