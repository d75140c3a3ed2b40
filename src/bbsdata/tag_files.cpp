// The board's data files: where each one lies, and the few record operations the door and the
// list builder make on them.
#include "bbsdata/tag_files.h"

#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "run/door_state.h"

namespace {

struct TagFileNames {
    const char* test;          // tested in the primary directory
    const char* openPrimary;   // opened there when the test finds it
    const char* openFallback;  // opened in the fallback directory otherwise
};

// The spellings differ between test and open; the resolver ignores case, as DOS did. The
// short-message names start with a backslash behind a directory that ends with one; the
// doubled separator reads as one.
TagFileNames NamesOf(TagFile file) {
    switch (file) {
        case TagFile::User:
            return {"USER.LST", "User.lst", "USER.LST"};
        case TagFile::Validation:
            return {"VALIDATE.DAT", "Validate.dat", "Validate.Dat"};
        case TagFile::MessageAreas:
            return {"MBOARDS.DAT", "Mboards.Dat", "Mboards.Dat"};
        case TagFile::ShortMessages:
            break;
    }
    return {"\\SHORTMSG.DAT", "\\SHORTMSG.DAT", "\\SHORTMSG.DAT"};
}

constexpr std::size_t kMailDirectoryLimit = 79;

}  // namespace

std::string LocateTagFile(const StatusRecord& status, TagFile file) {
    const TagFileNames names = NamesOf(file);
    const std::string primary = status.DataDirPrimary.str();
    const std::string fallback = status.DataDirFallback.str();
    // Each existence test is a directory search whose result stays behind in LastDosError
    // for the exit handler, which reports a data directory that is not there ("path not
    // found").
    uint16_t& dosError = Door().LastDosError;
    if (FileExists(primary + names.test, dosError)) return primary + names.openPrimary;
    // Only the message areas are optional: the others are opened in the fallback directory
    // untested, and a missing file fails there.
    if (file == TagFile::MessageAreas && !FileExists(fallback + "MBOARDS.DAT", dosError)) return {};
    return fallback + names.openFallback;
}

void HaltOnTagFile(int code, const StatusRecord& status, const std::string& located) {
    const std::string primary = status.DataDirPrimary.str();
    const bool fromPrimary = !primary.empty() && located.compare(0, primary.size(), primary) == 0;
    HaltOnFile(code, located,
               std::string(fromPrimary ? "DataDirPrimary" : "DataDirFallback") + " in STATUS.DAT");
}

std::string StatusFileName(const ConfigRecord& config) {
    return config.BbsPath.str() + "\\STATUS.DAT";
}

void LoadStatus(const ConfigRecord& config, StatusRecord& status, uint8_t shareMode) {
    const std::string name = StatusFileName(config);
    // A directory search like every other: a board directory that is not there is reported
    // by the exit handler beside the status file's own error.
    const std::string origin = "BbsPath in VRDX100.DAT";
    if (!FileExists(name, Door().LastDosError)) HaltOnFile(kStatusFileFailed, name, origin);
    RecordFile file(sizeof(StatusRecord));
    if (file.Open(name, shareMode) != kDosOk) HaltOnFile(kStatusFileFailed, name, origin);
    // The record is read into a copy, so a failed read leaves the presets in place for the
    // exit handler's report.
    StatusRecord read = status;
    if (file.Seek(0) != kDosOk || file.Read(&read) != kDosOk) {
        file.Close();
        Halt(kStatusFileFailed);
    }
    if (file.Close() != kDosOk) Halt(kStatusFileFailed);
    status = read;
}

std::string ReadUserName(const StatusRecord& status, int16_t recordNumber, UserRecord& buffer,
                         uint8_t shareMode) {
    const std::string name = LocateTagFile(status, TagFile::User);
    RecordFile file(sizeof(UserRecord));
    if (file.Open(name, shareMode) != kDosOk) HaltOnTagFile(kUserFileFailed, status, name);
    if (recordNumber < 0 || file.Seek(recordNumber) != kDosOk) {
        file.Close();
        Halt(kUserFileFailed);
    }
    if (file.Read(&buffer) != kDosOk) {
        file.Close();
        RunTimeError(kIoReadError, "read", file.Path());
    }
    file.Close();
    return buffer.UserName.str();
}

uint16_t UpdateCallerRecord(const StatusRecord& status, int16_t userNumber, uint8_t shareMode,
                            const std::function<void(UserRecord&)>& change, UserRecord& record) {
    RecordFile file(sizeof(UserRecord));
    uint16_t result = file.Open(LocateTagFile(status, TagFile::User), shareMode);
    if (result != kDosOk) return result;
    if (userNumber < 0) result = kDosSeekError;
    // Held from the read to the write: nobody's change to the record falls between them.
    if (result == kDosOk) result = file.LockRecord(userNumber);
    UserRecord now{};
    if (result == kDosOk) result = file.Seek(userNumber);
    if (result == kDosOk) result = file.Read(&now);
    if (result == kDosOk) {
        change(now);
        result = file.Seek(userNumber);
    }
    if (result == kDosOk) result = file.Write(&now);
    if (result == kDosOk) record = now;
    const uint16_t closed = file.Close();  // lets go of the lock
    return result != kDosOk ? result : closed;
}

bool FindValidationKey(const StatusRecord& status, char key, ValidationRecord& found,
                       uint8_t shareMode) {
    RecordFile file(sizeof(ValidationRecord));
    const std::string name = LocateTagFile(status, TagFile::Validation);
    if (file.Open(name, shareMode) != kDosOk) HaltOnTagFile(kValidationFileFailed, status, name);
    const char wanted = UpperCase(key);
    ValidationRecord record{};
    bool match = false;
    if (file.Seek(0) == kDosOk) {
        while (file.Read(&record) == kDosOk) {
            if (record.Key == wanted) {
                match = true;
                break;
            }
        }
    }
    file.Close();
    if (match) found = record;
    return match;
}

std::string FindMailDirectory(const StatusRecord& status, uint8_t shareMode) {
    const std::string name = LocateTagFile(status, TagFile::MessageAreas);
    if (name.empty()) return {};
    RecordFile file(sizeof(MailBoardRecord));
    if (file.Open(name, shareMode) != kDosOk) RunTimeError(kIoOpenError, "open", name);
    const int64_t count = file.RecordCount();
    if (count < 0) RunTimeError(kIoReadError, "read", name);
    MailBoardRecord area{};
    for (int64_t n = 0; n < count; ++n) {
        if (file.Read(&area) != kDosOk) {
            file.Close();
            RunTimeError(kIoReadError, "read", name);
        }
        if (area.Byte65 == 1 && area.Byte66 == 1) {
            file.Close();
            return area.Directory.str().substr(0, kMailDirectoryLimit);
        }
    }
    file.Close();
    return {};
}

bool AppendShortMessage(const StatusRecord& status, int16_t userNumber, std::string_view text,
                        uint8_t shareMode) {
    const std::string name = LocateTagFile(status, TagFile::ShortMessages);
    RecordFile file(sizeof(ShortMessageRecord));
    if (file.Open(name, shareMode) != kDosOk) return false;
    if (file.SeekEnd() != kDosOk) RunTimeError(kIoSeekError, "seek", name);
    ShortMessageRecord notice{};
    notice.Text.assign(text);  // cut to 160 characters
    notice.UserNumber = userNumber;
    if (file.Write(&notice) != kDosOk) RunTimeError(kIoWriteError, "write", name);
    return file.Close() == kDosOk;
}
