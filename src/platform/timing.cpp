// The millisecond delay, the speaker and the DOS clock. Every wait of the programs ends up
// in Delay or in the keyboard, so this is also where the local screen is kept up to date and
// where a pending hang-up or termination request is acted on.
#include "platform/timing.h"

#include <time.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "platform/renderer.h"
#include "platform/signals.h"

namespace {

using namespace std::chrono;

// The test clock, kept as milliseconds since 1 January 1970 in local (civil) time, so that
// advancing it never meets a time zone or a daylight saving change.
std::optional<int64_t> g_testClockMs;
std::function<void(unsigned)> g_delayHook;

}  // namespace

int64_t DaysFromCivil(int y, int m, int d) {
    const unsigned firstMonth = (m >= 1 && m <= 12) ? static_cast<unsigned>(m) : 1u;
    const sys_days first = year_month_day{year{y}, month{firstMonth}, std::chrono::day{1}};
    return first.time_since_epoch().count() + (d - 1);
}

int64_t CivilMilliseconds(const DosDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * int64_t{86'400'000} +
           ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + t.hundredths * 10;
}

DosDateTime CivilFromMilliseconds(int64_t ms) {
    int64_t days = ms / 86'400'000;
    int64_t rest = ms % 86'400'000;
    if (rest < 0) {
        rest += 86'400'000;
        --days;
    }
    const sys_days day{std::chrono::days{days}};
    const year_month_day ymd{day};
    DosDateTime t{};
    t.year = static_cast<uint16_t>(static_cast<int>(ymd.year()));
    t.month = static_cast<uint8_t>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<uint8_t>(static_cast<unsigned>(ymd.day()));
    t.dayOfWeek = static_cast<uint8_t>(weekday{day}.c_encoding());
    t.hour = static_cast<uint8_t>(rest / 3'600'000);
    t.minute = static_cast<uint8_t>(rest / 60'000 % 60);
    t.second = static_cast<uint8_t>(rest / 1000 % 60);
    t.hundredths = static_cast<uint8_t>(rest % 1000 / 10);
    return t;
}

void Delay(unsigned ms) {
    PollTerminationSignal();
    if (g_delayHook) {
        // The hook may replace itself; it runs from a copy so that it outlives that.
        auto hook = g_delayHook;
        hook(ms);
    } else {
        const auto until = ScreenClock::now() + milliseconds(ms);
        ScreenService(until);
        std::this_thread::sleep_until(until);
    }
    PollTerminationSignal();
}

void Beep(unsigned hz, unsigned ms) {
    (void)hz;  // a terminal bell has one pitch
    ScreenBell();
    Delay(ms);
}

DosDateTime Now() {
    if (g_testClockMs) return CivilFromMilliseconds(*g_testClockMs);
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    DosDateTime t{};
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint8_t>(local.tm_mon + 1);
    t.day = static_cast<uint8_t>(local.tm_mday);
    t.dayOfWeek = static_cast<uint8_t>(local.tm_wday);
    t.hour = static_cast<uint8_t>(local.tm_hour);
    t.minute = static_cast<uint8_t>(local.tm_min);
    // A leap second is shown as the last second of its minute, as DOS knows no 60.
    t.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10'000'000);
    return t;
}

void SetTestClock(const DosDateTime& when) {
    g_testClockMs = CivilMilliseconds(when);
}

void AdvanceClock(unsigned ms) {
    if (g_testClockMs) *g_testClockMs += ms;
}

void UseRealClock() {
    g_testClockMs.reset();
}

void SetDelayHook(std::function<void(unsigned ms)> hook) {
    g_delayHook = std::move(hook);
}
