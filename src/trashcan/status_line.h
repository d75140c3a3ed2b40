// The progress line in screen row 25 that the "/M" run and the list builder share, and the
// screen both list programs run on.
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

// Opens the screen both list programs run on: the two centred title lines, the column header,
// and the scrolling window between it and the progress line in row 25; then a moment to read it.
void ShowListScreen(std::string_view title, std::string_view subtitle, std::string_view columns);

// A wait that lets the SysOp read the screen. Without a local screen to read it only slows
// an unattended run, so it is skipped then.
void ViewingPause(unsigned ms);
