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

// The 80 characters of the progress line: "Record n of total", the percentage, the key help.
std::string StatusLineText(int processed, int total, std::string_view keys);

// Draws the progress line straight into row 25 of video memory; the cursor does not move.
void StatusLine(int processed, int total, std::string_view keys, uint8_t attr);

// Writes text (at most 80 characters) straight into a screen row (1-based) of video memory.
void WriteScreenRow(int row, std::string_view text, uint8_t attr);

// The "/M" run: removes every deleted user's entries from the trashcan list and ends with code 0.
[[noreturn]] void TrashcanMaintenance();
