// What validation and the nuisance level change share when they write the caller's record
// back to USER.LST.
#pragma once

#include <string>

// Opens the user file the way the caller's record is written back; ends the run with code 9
// when it cannot be opened.
void EnsureUserFileOpens();

// The door's third command-line parameter, character for character, as the log lines name
// the caller's user number.
std::string UserNumberAsTyped();
