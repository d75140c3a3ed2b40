// What the two upkeep runs of the trashcan list, the "/M" run and the list builder, share
// around their pass over the user file: the upkeep lock, the line shown for each user, the
// totals shown and logged at the end, and the end itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/list_lock.h"

// Takes the list's upkeep lock into upkeep: one upkeep run over a list at a time, so a second
// one says on the console that it waits and waits for the first to end. The doors never wait
// for it. A lock file that cannot be made ends the run through the run-time error path, as
// the list's own creation would.
void TakeUpkeepLock(ListLock& upkeep, std::string_view listName);

// The line shown for one user: the real name from column 7 padded to column 35, a blank, the
// user-number column, then the status.
std::string UpkeepUserLine(std::string_view realName, std::string_view number,
                           std::string_view status);

// One line of the totals: a label with its count ("Total Users Added   :    3"), a blank
// line, or the rule above the sum.
struct TotalsLine {
    enum class Kind { Count, Blank, Rule };
    std::string_view label;
    int count = 0;
    Kind kind = Kind::Count;
};
inline constexpr TotalsLine kTotalsBlank{{}, 0, TotalsLine::Kind::Blank};
inline constexpr TotalsLine kTotalsRule{{}, 0, TotalsLine::Kind::Rule};

// Writes the totals to the activity log (a blank line as a lone space).
void LogTotals(std::span<const TotalsLine> lines);

// Writes an empty line, then the totals, to the console.
void ShowTotals(std::span<const TotalsLine> lines);

// Ends an upkeep run with code 0: the cursor back to its usual shape, a moment to read the
// totals, and the text attribute the run started with.
[[noreturn]] void EndUpkeepRun(uint8_t startAttr);
