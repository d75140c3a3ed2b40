// Runs the door the way the board's batch file does: in the door directory, with the
// caller's baud rate, minutes left, user number, ANSI setting and COM port, then tells what
// the exit code means.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What an exit code of the door says, one line ("carrier lost").
std::string_view ExitCodeMeaning(int code);

// The door program beside this one (the same bin directory), or override when not empty.
std::string DoorProgram(const std::string& override);

// Starts program in the board's door directory with args, waits for it and reports its exit
// code and meaning on standard output. Returns the door's exit code (127 when it could not be
// started, 128 + signal when a signal ended it).
int RunDoorForBoard(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args);
