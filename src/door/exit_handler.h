// The exit handler: every end of a door run passes through it once. It reports the code,
// removes the busy file, writes the closing log lines, says goodbye or hangs up and flushes
// the activity log; the serial shutdown runs after it.
#pragma once

#include <string>

// The handler itself: reports CurrentExitCode() and cleans up.
void ExitHandler();

// Registers ExitHandler as an exit procedure (once per run), the run-time error reporter that
// names the failed operation in the error log, and SIGHUP / SIGTERM as a lost carrier.
void InstallExitHandler();

// The report line of an exit code, with 'E' (error log) or 'L' (activity log) as kind;
// kind 0 when the code has no report.
struct ExitReport {
    char kind = 0;
    std::string text;
};
ExitReport ExitReportFor(int code);
