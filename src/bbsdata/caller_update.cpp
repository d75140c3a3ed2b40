// Shared steps of writing the caller's record back.
#include "bbsdata/caller_update.h"

#include "bbsdata/tag_files.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "run/door_state.h"
#include "run/exit_codes.h"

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
    return door.Arguments.size() > 2 ? door.Arguments[2] : std::string();
}
