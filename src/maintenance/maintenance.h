// The door's "/M" run, which prunes deleted users out of the trashcan phone list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Name of the work file the list is written out through, beside the list itself.
inline constexpr std::string_view kTrashcanTemporaryName = "$TMPTRSH.$$$";

// The "/M" run: removes every deleted user's entries from the trashcan list and ends with code 0.
[[noreturn]] void TrashcanMaintenance();

// The counts of one pass over the user file.
struct MaintenanceTotals {
    int Total = 0;      // user records in the file (record 0 is not one)
    int Processed = 0;  // records looked at; fewer than Total after an abort
    int Active = 0;
    int Deleted = 0;
    int Removed = 0;  // list entries taken out
};

// The pass itself: walks the user file from record 1, shows each user, takes every entry of a
// deleted user out of the list (written out through the work file at least once a second and
// at the end) and answers the SPACE and ESC keys. A user file that cannot be opened ends the
// run with code 4; a list that cannot be written takes the run-time error path, and the
// removals it would have held are not logged.
MaintenanceTotals RemoveDeletedUsers(const std::string& userFile, const std::string& listName,
                                     const std::string& temporaryName);
