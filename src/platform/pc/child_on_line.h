// Handing the serial line to a child program (an external file-transfer
// protocol): the child gets a pseudo-terminal as standard input and output,
// bytes are relayed between it and the line of a COM port, and the chip's own
// receive handling is paused meanwhile, so no byte is stolen by the driver.
#pragma once

#include <string>
#include <vector>

// Runs program (looked up on PATH when it has no '/') with args, no shell
// involved, relaying its standard input/output to the line of COM port 1..4.
// Returns its exit status; a child killed by a signal counts as 128 + signal,
// one that cannot be started as 127. What the child writes to standard error is
// written through the console meanwhile, each of its lines on a row of its own.
int RunChildOnComLine(int port, const std::string& program, const std::vector<std::string>& args);

// Whether the latest RunChildOnComLine got its program running: false when the pseudo-
// terminal, the fork or the program's start failed (its 127 is then no exit status).
bool LastChildStarted();
