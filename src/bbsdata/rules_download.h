// The BBS rules offered, or forced, on a newly validated caller through GSZ or DSZ.
#pragma once

#include <string>
#include <string_view>

// RunProtocol results.
constexpr int kTransferDone = 0;
constexpr int kRulesNotFound = 1;
constexpr int kProgramNotFound = 2;
constexpr int kProgramNotStarted = 3;
constexpr int kProgramFailed = 4;

// Asks (or tells, when forced) the caller to download the rules, runs the transfer program
// and logs the outcome. A caller who declines ends the run with code 0.
void DownloadRules(bool forced);
// Shows the prompt and waits for one of the allowed upper-case characters (a typed letter
// counts in either case); echoes it, ends the line and returns it.
char ChooseKey(std::string_view prompt, std::string_view allowed);
// Runs program ("GSZ" or "DSZ", searched in the BBS directory and along the search path) on
// the caller's line with the command text and the rules file after it; kTransferDone ..
// kProgramFailed.
int RunProtocol(std::string_view program, std::string_view commandText, std::string_view rulesFile,
                std::string_view bbsPath);
