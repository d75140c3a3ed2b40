// The codes a run ends with. Each one tells the board's batch file why the run ended, and
// each has one fixed report in the exit handler. The codes, their names, where their report
// goes and what they mean are one table (exit_codes.def, with the run-time error codes of
// the platform behind it): the door, tagbbs and the README all read that table.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "platform/dos/exit.h"

enum ExitCode : int {
#define VERDEX_EXIT_CODE(name, code, report, meaning) name = (code),
#include "run/exit_codes.def"
#undef VERDEX_EXIT_CODE
};

// One row of the table. report: 'E' the error log, 'L' the activity log, 0 no report line.
struct ExitCodeInfo {
    int code;
    std::string_view name;
    char report;
    std::string_view meaning;
};

// Every code a run can end with, in ascending order.
inline constexpr ExitCodeInfo kExitCodeTable[] = {
#define VERDEX_EXIT_CODE(name, code, report, meaning) {code, #name, report, meaning},
#include "run/exit_codes.def"
#undef VERDEX_EXIT_CODE
    // A file operation whose result nobody examines ends the run with one of these; the
    // run-time error reporter names the operation and the file, so the handler adds nothing.
    {kIoReadError, "kIoReadError", 0,
     "a read failed (also: reading keys past the end of standard input)"},
    {kIoWriteError, "kIoWriteError", 0, "a write failed"},
    {kIoOpenError, "kIoOpenError", 0, "an existing file could not be opened"},
    {kIoSeekError, "kIoSeekError", 0, "positioning in a file failed"},
    {kIoCloseError, "kIoCloseError", 0, "closing a file failed"},
    {kIoRenameError, "kIoRenameError", 0, "renaming a file failed"},
    {kIoDeleteError, "kIoDeleteError", 0, "deleting a file failed"},
    {kIoCreateError, "kIoCreateError", 0, "a file could not be created"},
    {kInternalError, "kInternalError", 0,
     "an unexpected internal error reached the end of the run"},
};

// The row of code, or nullptr when no run ends with it.
constexpr const ExitCodeInfo* FindExitCode(int code) {
    for (const ExitCodeInfo& row : kExitCodeTable) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

namespace exit_codes_detail {
constexpr bool Ascending() {
    for (size_t i = 1; i < std::size(kExitCodeTable); ++i) {
        if (kExitCodeTable[i - 1].code >= kExitCodeTable[i].code) return false;
    }
    return true;
}
}  // namespace exit_codes_detail
static_assert(exit_codes_detail::Ascending(), "exit codes are unique and in ascending order");
