// Which setting names a file the door or the list builder works on, so that the host's note
// of a failed file operation says what to change: a name from VRDX100.DAT, a data directory
// from STATUS.DAT, or the door's own directory.
#pragma once

#include <string>
#include <string_view>

// "LogFile in VRDX100.DAT", "DataDirPrimary in STATUS.DAT", ...; empty when no setting of
// the run names the file.
std::string DoorFileOrigin(std::string_view file);

// Makes DoorFileOrigin the namer of the run-time error notes.
void UseDoorFileOrigins();
