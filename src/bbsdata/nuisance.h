// The two lists that remember trouble across runs: NUISANCE.LST, numbers that never answered
// the callback, and USERABRT.LST, callers who walked out at the continue question.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The header lines a new list starts with (box, empty line, dashes, heading, dashes).
std::vector<std::string> NuisanceListHeader();
std::vector<std::string> UserAbortListHeader();

// Records a number that was dialled without a connection; returns the text for the log.
std::string AddNuisance(std::string_view number);

// How many entries of the nuisance list are for the number, their number field compared in the
// grouping of CanonicalListNumber (0 when there is no list).
int NuisanceCount(std::string_view number);

// Gives the caller Config.NuisanceSl and writes his record back; code 9 when that fails.
void LowerNuisanceLevel();

// Records a caller who answered "No" to continue; returns the text for the log.
std::string AddUserAbort(std::string_view realName);

// How many entries of the user-abort list are the caller's own: the name field equal to his
// name, not merely begun by it (0 when there is no list).
int UserAbortCount(std::string_view realName);
