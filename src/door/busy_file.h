// The busy file VRDXNODE.BSY: it exists while a node runs the door and keeps a second node out.
#pragma once

#include <string_view>

inline constexpr std::string_view kBusyFileName = "VRDXNODE.BSY";

// True when dir holds the busy file (a directory search; it sets LastDosError).
bool BusyFileExists(std::string_view dir);

// Creates the busy file in dir unless it is there already.
void CreateBusyFile(std::string_view dir);

// Removes the busy file from dir; an absent file is not an error.
void RemoveBusyFile(std::string_view dir);
