// Validation, in its fixed order: the validation record is chosen, the caller's record raised
// and written back, the caller and the SysOp told, the numbers put in the trashcan list, and
// the rules offered. Once the record is written the caller stays validated, whatever fails in
// the steps that only inform and record.
#include "bbsdata/validation.h"

#include <optional>

#include "bbsdata/caller_update.h"
#include "bbsdata/mail.h"
#include "bbsdata/phone_form.h"
#include "bbsdata/rules_download.h"
#include "bbsdata/tag_files.h"
#include "common/date_time.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "run/file_origin.h"
#include "terminal/dialogue.h"
#include "terminal/display_file.h"
#include "trashcan/trashcan_list.h"

namespace {

constexpr std::size_t kNoteWidth = 30;
constexpr uint8_t kUserNumberedFlagsCleared = 0x7F;  // flags 0..6 of the first byte

// The record of the key in force, scanned the way start-up found the caller's record: the key
// byte compared as it stands. A record that cannot be read is reported and passed over.
void ChooseValidationRecord() {
    DoorState& door = Door();
    if (door.PreValidated) return;  // the pre-validation list left its record
    RecordFile file(sizeof(ValidationRecord));
    const std::string name = LocateTagFile(door.Status, TagFile::Validation);
    if (file.Open(name, door.FileShareMode) != kDosOk)
        HaltOnTagFile(kExitValidateFile, door.Status, name);
    const int64_t count = file.RecordCount();
    bool found = false;
    ValidationRecord record{};
    for (int64_t i = 0; i < count && !found; ++i) {
        if (file.Seek(i) != kDosOk || file.Read(&record) != kDosOk) {
            ConsoleWriteLine("Unable to Read Validate.dat");
            continue;
        }
        found = record.Key == door.ValidationKey;
    }
    file.Close();
    if (!found) {
        SendText("\aError Accessing Validation Information. Please Inform the SysOp!");
        Halt(kExitNoValidationKey);
    }
    door.Validation = record;
}

void SendNotice(const std::string& text) {
    DoorState& door = Door();
    if (!AppendShortMessage(door.Status, door.UserNumber, text, door.FileShareMode)) {
        // The system's reason is taken before locating the file again can replace it.
        const std::string reason = LastSystemErrorText();
        const std::string file = LocateTagFile(door.Status, TagFile::ShortMessages);
        NoteHostFailure(kExitShortMessages, HostPathOf(file), reason, DoorFileOrigin(file));
        Halt(kExitShortMessages);
    }
}

}  // namespace

std::string ValidationNote(bool preValidated, std::string_view confirmedPhone,
                           std::string_view date) {
    std::string note = std::string(preValidated ? "PreVAL| " : "Verdex| ") +
                       std::string(confirmedPhone) + " " + std::string(date);
    if (note.size() > kNoteWidth) note.resize(kNoteWidth);
    return note;
}

void ApplyValidationRecord(UserRecord& user, const ValidationRecord& validation,
                           std::string_view confirmedPhone, const std::string* sysOpNote) {
    user.SL = validation.SL;
    user.DSL = validation.DSL;
    user.LetterFlags = validation.LetterFlags;
    // The board's record keeps the bytes behind a text's length as it had them.
    user.DataPhone.assign_keep(confirmedPhone);
    if (sysOpNote) user.SysOpNote.assign_keep(*sysOpNote);
    user.ValueA = validation.ValueA;
    user.ValueB = validation.ValueB;
    user.ValueC = validation.ValueC;
    // Flags 0..6 belong to the validation level and are given afresh; 7..23 are the SysOp's
    // own and survive.
    user.NumberedFlags.bytes[0] &= static_cast<uint8_t>(~kUserNumberedFlagsCleared);
    for (int i = 0; i < 3; ++i) user.NumberedFlags.bytes[i] |= validation.NumberedFlags.bytes[i];
}

void ValidateCaller() {
    DoorState& door = Door();
    ChooseValidationRecord();
    EnsureUserFileOpens();

    const bool pre = door.PreValidated;
    const std::string confirmed = door.ConfirmedPhone.str();
    const std::string note = ValidationNote(pre, confirmed, DateText("S"));
    const bool withNote = door.Config.AddSysOpComment != 0;
    if (WriteCallerChanges([&](UserRecord& user) {
            ApplyValidationRecord(user, door.Validation, confirmed, withNote ? &note : nullptr);
        }) != kDosOk) {
        const std::string userFile = LocateTagFile(door.Status, TagFile::User);
        LogLine("Unable to Write Validation Changes to User.lst after valid callback");
        HaltOnTagFile(kExitUserUpdate, door.Status, userFile);
    }

    const std::string realName = door.Caller.RealName.str();
    const std::string key(1, door.Validation.Key);
    if (pre) {
        LogLine(realName + " #" + UserNumberAsTyped() + " Pre-Validated using Validation Key of [" +
                key + "]");
        ShowDisplayFile(JoinPath(door.StartDirectory, "PREVALED"));
        SendNotice("Your phone number " + confirmed + " was pre-validated by Verdex v1.01S");
    } else {
        LogLine(realName + " #" + UserNumberAsTyped() + " Validated using Validation Key of [" +
                key + "]");
        ShowDisplayFile(JoinPath(door.StartDirectory, door.Config.PostValidateScreen.str()));
        SendNotice("Your phone number " + confirmed + " was validated by Verdex v1.01S");
    }
    SendNotice("Welcome to \"" + door.Status.BbsName.str() + "\"");
    if (!pre && FileExists("VALDUSER.TPL", door.LastDosError))
        LogLine(MailFromTemplate("VALDUSER.TPL", door.SysOpName.str(), door.Caller.UserName.str()));

    // Each entry stays one line whatever the record holds, and the voice phone goes in the
    // grouping the lists compare in: the confirmed number written another way is no second
    // number.
    const std::string listedName = ShownControls(realName);
    std::vector<TrashcanEntry> entries;
    entries.push_back(TrashcanEntryNow(confirmed, false, listedName, door.Caller.RecordNumber));
    const std::string stored = door.Caller.VoicePhone.str();
    const std::optional<std::string> grouped = CanonicalPhone(stored);
    const std::string voice = grouped ? *grouped : ShownControls(stored);
    if (door.Config.AddVoiceToTrash && voice != confirmed)
        entries.push_back(TrashcanEntryNow(voice, true, listedName, door.Caller.RecordNumber));
    AppendTrashcanEntries(door.Config.TrashcanList.str(), entries);

    if (door.Config.RulesDownload) {
        ShowDisplayFile(JoinPath(door.StartDirectory, door.Config.PreDownloadScreen.str()));
        DownloadRules(door.Config.RulesForced != 0);
    }
}
