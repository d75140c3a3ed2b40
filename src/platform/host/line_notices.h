// What a line tells the SysOp about itself while the run goes on: a port-server connection
// lost and opened again, a device whose driver cannot report modem-line changes. Lines post
// them from their own threads; the program takes them on its main thread to log and show.
#pragma once

#include <string>
#include <vector>

// Queues a notice (under 80 characters, the log's line) and rings the platform's wake-up.
void PostLineNotice(std::string text);
// The notices posted since the last call, oldest first.
std::vector<std::string> TakeLineNotices();

// What the opening of a line saw that was wrong although the line opened (a port server that
// closed the connection at once, or never reported a modem state): where names the line.
void NoteLineWarning(std::string where, std::string seen);
// The latest such note as "WHERE: SEEN", or empty.
std::string LastLineWarning();
