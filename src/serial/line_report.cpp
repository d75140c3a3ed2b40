// The line's notices into the activity log.
#include "serial/line_report.h"

#include "platform/host/line_notices.h"
#include "run/activity_log.h"
#include "run/door_state.h"

// Takes the notices before testing LogLevel, so at level 0 they are still consumed and returned,
// only not logged.
std::vector<std::string> LogLineNotices() {
    std::vector<std::string> notices = TakeLineNotices();
    if (Door().Config.LogLevel >= 1)
        for (const std::string& notice : notices) LogLine(notice);
    return notices;
}
