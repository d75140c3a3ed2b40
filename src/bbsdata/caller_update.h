// What validation and the nuisance level change share when they write the caller's record
// back to USER.LST.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/records.h"

// Opens the user file the way the caller's record is written back; ends the run with code 9
// when it cannot be opened.
void EnsureUserFileOpens();

// The door's third command-line parameter, character for character, as the log lines name
// the caller's user number.
std::string UserNumberAsTyped();

// Writes the door's changes to the caller's record back: the record is read again under a lock
// on its bytes, change is made to it together with the minutes the SysOp's time keys gave or
// took, and it is written; so what another node changed in the rest of the record stays. The
// change is made to Door().Caller as well. Answers the DOS error (0 on success).
uint16_t WriteCallerChanges(const std::function<void(UserRecord&)>& change);
