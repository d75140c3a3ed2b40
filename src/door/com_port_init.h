// Opening the caller's COM port at start-up, with the local messages and exit codes of a port
// that cannot be had.
#pragma once

#include <cstdint>
#include <string>

// The start-up step: installs port, then sets baud and 8N1. Ends the run with
// 22 (invalid port), 23 (no UART) or 24 (other) after the local message;
// result 3 returns without touching the line. Returns the com_install result.
uint16_t ComPortInit(int port, uint16_t baud);
// The same step for the door's run: port and baud from DoorState, and the install result
// kept in DoorState.ComResult before the run may end, for the exit handler's report. A port
// on its default line is said on standard error first; the line opened is shown locally.
uint16_t ComPortInit();

// Which line COM port 1..4 is on and where that came from, for the local screen and the
// activity log: "COM1 on rfc2217://127.0.0.1:7000 (VRDXHOST.CFG line 2)", "(default)".
std::string ComLineText(int port);
// True when nothing in VRDXHOST.CFG set the line of port 1..4.
bool ComDeviceIsDefault(int port);
