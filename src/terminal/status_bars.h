// The status bars in rows 1-2 and 24-25 while a caller is on line. They are written straight
// into video memory, outside the dialogue's console window, so the dialogue never scrolls
// them away.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/video.h"

// Attribute of the bars in rows 23-25: bright white on blue.
inline constexpr uint8_t kStatusBarAttr = 0x1F;

// The title of row 1.
inline constexpr std::string_view kStatusTitleText =
    " Verdex v1.01 Standard \"Remote Autovalidation Manager\" for TAG v2.6c";

// Rows 1, 2, 24 and 25 while the caller is on line; ends the run with code 12 without carrier.
void DrawOnlineStatus();

// The same for a reading of NowSeconds already taken (CheckTimers shares its one reading).
void DrawOnlineStatusAt(int32_t now);
