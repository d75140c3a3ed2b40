// The seconds clock and the run's two time limits. CheckTimers runs on every input poll, so
// it reads the clock once and hands that reading on to the status bars.
#include "terminal/timers.h"

#include <string>

#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "terminal/dialogue.h"
#include "terminal/status_bars.h"

uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year) {
    return static_cast<uint16_t>(DaysFromCivil(year, month, day) - DaysFromCivil(1990, 1, 1));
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
