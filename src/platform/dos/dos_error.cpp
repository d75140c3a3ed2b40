// Host errors as DOS numbered them; the one place where errno is translated.
#include "platform/dos/dos_error.h"

#include <cerrno>
#include <cstring>

namespace {

// Turns errno values into DOS error numbers and DOS numbers into short English text, and keeps the
// host's own wording of the latest failure beside them. Translating a nonzero errno also stores
// its text here, so the number can travel back as a return value while the detail waits for
// LastSystemErrorText. The text is kept per thread, so one thread's failure cannot replace
// another's. Success does not clear it: it is meaningful only right after a failure.
thread_local std::string t_lastReason;

}  // namespace

// Hands out a copy, so a caller such as RunTimeError keeps its reason even if later file work
// notes another.
std::string LastSystemErrorText() {
    return t_lastReason;
}

// Zero leaves the earlier reason standing. The strerror text is copied at once, because a later
// strerror call may overwrite its buffer.
void NoteSystemError(int err) {
    if (err != 0) t_lastReason = std::strerror(err);
}

// Serves failures that set no errno, such as RecordFile::Read meeting the end of the file inside a
// record. An empty reason is ignored.
void NoteSystemReason(std::string reason) {
    if (!reason.empty()) t_lastReason = std::move(reason);
}

uint16_t DosErrorFromErrno(int err) {
    // The system's own words are kept beside the DOS number for the host diagnostic.
    NoteSystemError(err);
    switch (err) {
        case 0:
            return kDosOk;
        // ENOENT also arises when a directory on the way is missing; errno alone cannot tell, so
        // FindFiles turns this 2 into 3 when opendir fails.
        case ENOENT:
            return kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENOTEMPTY:
        case ETXTBSY:
            return kDosAccessDenied;
        case EBADF:
            return kDosInvalidHandle;
        case ENOMEM:
            return kDosNotEnoughMemory;
        case ENOEXEC:
            return kDosInvalidFormat;
        case EINVAL:
            return kDosInvalidFunction;
        case EXDEV:
            return kDosNotSameDevice;
        case EROFS:
            return kDosWriteProtected;
        case ESPIPE:
            return kDosSeekError;
        case EBUSY:
            return kDosSharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDosDiskFull;
        case EEXIST:
            return kDosFileExists;
        // Detail is lost only in the number: EIO gives 31, while the noted reason still holds the
        // system's words for it.
        default:
            return kDosGeneralFailure;
    }
}

std::string DosErrorText(uint16_t dosError) {
    switch (dosError) {
        case kDosOk:
            return "no error";
        case kDosInvalidFunction:
            return "invalid function";
        case kDosFileNotFound:
            return "file not found";
        case kDosPathNotFound:
            return "path not found";
        case kDosTooManyOpenFiles:
            return "too many open files";
        case kDosAccessDenied:
            return "access denied";
        case kDosInvalidHandle:
            return "invalid handle";
        case kDosNotEnoughMemory:
            return "not enough memory";
        case kDosInvalidFormat:
            return "invalid format";
        case kDosInvalidAccessCode:
            return "invalid access code";
        case kDosInvalidDrive:
            return "invalid drive";
        case kDosNotSameDevice:
            return "not same device";
        case kDosNoMoreFiles:
            return "no more files";
        case kDosWriteProtected:
            return "write protected";
        case kDosSeekError:
            return "seek error";
        case kDosWriteFault:
            return "write fault";
        case kDosReadFault:
            return "read fault";
        case kDosGeneralFailure:
            return "general failure";
        case kDosSharingViolation:
            return "sharing violation";
        case kDosLockViolation:
            return "lock violation";
        case kDosDiskFull:
            return "disk full";
        case kDosFileExists:
            return "file exists";
        case kDosShortRead:
            return "disk read error";
        case kDosShortWrite:
            return "disk write error";
        // An unlisted number stays visible: 21 gives "DOS error 21".
        default:
            return "DOS error " + std::to_string(dosError);
    }
}
