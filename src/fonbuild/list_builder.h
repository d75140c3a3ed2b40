// fonbuild, the trashcan list builder: throws the trashcan phone list away and writes it anew
// from TAG's user file, one or two entries for every active, validated user.
#pragma once

#include <string>
#include <string_view>

#include "common/config_record.h"
#include "platform/dos/files.h"

// The counts of one pass over the user file. Added + Deleted + Unvalidated = Processed.
struct BuilderTotals {
    int Total = 0;      // user records in the file (record 0 is the new-user template)
    int Processed = 0;  // records looked at; fewer than Total after an abort
    int Added = 0;
    int Deleted = 0;
    int Unvalidated = 0;
};

// The pass itself: shows each user and writes the entries of every validated one to the new
// list; answers the P and ESC keys. Failures to open or read the user file, or to write the
// list, take the run-time error path (and the new list is thrown away).
BuilderTotals AddValidatedUsers(const std::string& userFile, ReplacementFile& list,
                                const ConfigRecord& config, uint8_t shareMode);

// A line typed at the local keyboard, echoed, Backspace editing; Enter ends it. ESC cancels
// the line (the answer is then empty), which is also what the end of the input gives.
std::string ReadLocalLine();

// The run-time error report: one line on the screen naming the error number.
void ReportRunTimeError(int code, std::string_view operation, std::string_view file);

// The whole program; ends with code 0, 2, 3, 4 or a run-time error number.
[[noreturn]] void RunListBuilder();
