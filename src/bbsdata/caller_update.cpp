// Shared steps of writing the caller's record back.
#include "bbsdata/caller_update.h"

#include "bbsdata/tag_files.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "run/door_state.h"
#include "run/exit_codes.h"

// Opens the user file and closes it at once, purely as a probe: LowerNuisanceLevel calls it before
// changing Caller.SL, so a failure halts the run first.
void EnsureUserFileOpens() {
    const DoorState& door = Door();
    RecordFile users(sizeof(UserRecord));
    const std::string userFile = LocateTagFile(door.Status, TagFile::User);
    if (users.Open(userFile, door.FileShareMode) != kDosOk)
        HaltOnTagFile(kExitUserUpdate, door.Status, userFile);
    users.Close();
}

std::string UserNumberAsTyped() {
    const DoorState& door = Door();
    // Index 2 needs at least three arguments; with two, the result is empty and the log shows a
    // bare "#".
    return door.Arguments.size() > 2 ? door.Arguments[2] : std::string();
}

uint16_t WriteCallerChanges(const std::function<void(UserRecord&)>& change) {
    DoorState& door = Door();
    const auto timeKeys = static_cast<uint16_t>(door.Caller.TimeUsed - door.CallerTimeUsedAsRead);
    UserRecord written{};
    const uint16_t result = UpdateCallerRecord(
        door.Status, door.UserNumber, door.FileShareMode,
        [&](UserRecord& user) {
            change(user);
            user.TimeUsed = static_cast<uint16_t>(user.TimeUsed + timeKeys);
        },
        written);
    if (result == kDosOk) {
        // The run goes on with its own copy and the changes it wrote; the minutes are counted
        // from here on, so a second write-back does not give them twice.
        change(door.Caller);
        door.CallerTimeUsedAsRead = door.Caller.TimeUsed;
    }
    return result;
}
