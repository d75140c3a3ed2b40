// What the line said about itself during the run (a port-server outage and its end, a
// device read by polling), put in the activity log.
#pragma once

#include <string>
#include <vector>

// Logs the line's notices since the last call at LogLevel 1 and up, and returns them, so a
// screen can show them as well.
std::vector<std::string> LogLineNotices();
