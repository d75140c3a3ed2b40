// The seconds clock and the run's two time limits. CheckTimers runs on every input poll, so
// it reads the clock once and hands that reading on to the status bars.
#include "terminal/timers.h"

#include <string>

#include "common/text.h"
#include "platform/exit.h"
#include "platform/timing.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "terminal/dialogue.h"
#include "terminal/status_bars.h"

namespace {

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year) {
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Days from 1 January of year 1 to 1 January of y, by the leap rule; polled every
    // millisecond, so no loop over the years.
    auto daysBeforeYear = [](int32_t y) {
        const int32_t p = y - 1;
        return p * 365 + p / 4 - p / 100 + p / 400;
    };
    int32_t days = daysBeforeYear(year) - daysBeforeYear(1990);
    if (month >= 1 && month <= 12) {
        days += kDaysBefore[month - 1];
        if (month > 2 && LeapYear(year)) ++days;
    }
    days += day - 1;
    return static_cast<uint16_t>(days);
}

int32_t NowSeconds() {
    DosDateTime now = Now();
    int64_t seconds = int64_t{DayNumber(now.day, now.month, now.year)} * 86400 + now.hour * 3600 +
                      now.minute * 60 + now.second;
    return static_cast<int32_t>(seconds);
}

int32_t TimeLeftSecondsAt(int32_t now) {
    const DoorState& door = Door();
    return int32_t{door.MinutesAllowed} * 60 + door.StartTime - now;
}

int32_t TimeLeftSeconds() {
    return TimeLeftSecondsAt(NowSeconds());
}

int16_t TimeLeftMinutes() {
    return static_cast<int16_t>(TimeLeftSeconds() / 60);
}

void CheckTimers() {
    const DoorState& door = Door();
    // One reading of the clock serves the whole check and the bars.
    const int32_t now = NowSeconds();
    bool expired = now - door.LastActivity > int32_t{door.TimeoutSeconds};
    if (!expired) expired = TimeLeftSecondsAt(now) < 1;
    if (expired) {
        // A plain line break: a paging pause here would poll the timers again and never end.
        SendCrLf();
        SendText("\a" + IntToText(door.Config.TimeoutMinutes) +
                 " Minute Inactivity Timer has expired!");
        Halt(kExitInactivity);
    }
    DrawOnlineStatusAt(now);
}
