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
UniqueFd OpenPath(const std::string& path, int flags, DosResult& error) {
    UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC, 0666));
    if (!fd) {
        error = DosErrorForPath(errno, path);
        return fd;
    }
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        NoteSystemError(EISDIR);
        error = kDosAccessDenied;
        return UniqueFd();
    }
    error = kDosOk;
    return fd;
}

DosResult CloseFd(UniqueFd& fd) {
    if (!fd) return kDosInvalidHandle;
    const int err = fd.close();
    return err == 0 ? kDosOk : DosErrorFromErrno(err);
}
