// The door's "/M" run, which prunes deleted users out of the trashcan phone list, and the
// progress line in screen row 25 that it shares with the list builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Right-hand part of the progress line for each way it is shown.
inline constexpr std::string_view kMaintenanceKeys = " [ESC] - Abort [SPACE] - Pause ";
inline constexpr std::string_view kMaintenancePausedKeys = " \"Paused\" - [SPACE] to continue ";
inline constexpr std::string_view kBuilderKeys = " [ESC] - Abort [P] - Pause ";

// Attributes of the running and the paused progress line.
inline constexpr uint8_t kStatusRunningAttr = 0x1F;
inline constexpr uint8_t kStatusPausedAttr = 0x17;

// Name of the work file a removal is copied through, inside the start directory.
inline constexpr std::string_view kTrashcanTemporaryName = "$TMPTRSH.$$$";

// The 80 characters of the progress line: "Record n of total", the percentage, the key help.
std::string StatusLineText(int processed, int total, std::string_view keys);

// Draws the progress line straight into row 25 of video memory; the cursor does not move.
void StatusLine(int processed, int total, std::string_view keys, uint8_t attr);

// Writes text (at most 80 characters) straight into a screen row (1-based) of video memory.
void WriteScreenRow(int row, std::string_view text, uint8_t attr);

// Opens the screen both list programs run on: the two centred title lines, the column header,
// and the scrolling window between it and the progress line in row 25; then a moment to read it.
void ShowListScreen(std::string_view title, std::string_view subtitle, std::string_view columns);

// A wait that lets the SysOp read the screen. Without a local screen to read it only slows
// an unattended run, so it is skipped then.
void ViewingPause(unsigned ms);

// The "/M" run: removes every deleted user's entries from the trashcan list and ends with code 0.
[[noreturn]] void TrashcanMaintenance();

// True when a list line is an entry of the user kept at that position of the user file: the
// name column equals the real name exactly and the number column holds the position.
bool EntryBelongsTo(std::string_view line, std::string_view realName, int position);

// The counts of one pass over the user file.
struct MaintenanceTotals {
    int Total = 0;      // user records in the file (record 0 is not one)
    int Processed = 0;  // records looked at; fewer than Total after an abort
    int Active = 0;
    int Deleted = 0;
    int Removed = 0;  // list entries taken out
};

// The pass itself: walks the user file from record 1, shows each user, takes every entry of a
// deleted user out of the list (one rewrite through the work file per entry) and answers the
// SPACE and ESC keys. A user file that cannot be opened ends the run with code 4.
MaintenanceTotals RemoveDeletedUsers(const std::string& userFile, const std::string& listName,
                                     const std::string& temporaryName);
