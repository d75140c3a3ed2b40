// The millisecond delay, the speaker and the DOS clock. Every wait of the programs ends up
// in Delay or in the keyboard, so this is also where the local screen is kept up to date and
// where a pending hang-up or termination request is acted on.
#include "platform/host/timing.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/host/signals.h"
#include "platform/host/wake.h"

namespace {

using namespace std::chrono;

// The test clock, kept as milliseconds since 1 January 1970 in local (civil) time, so that
// advancing it never meets a time zone or a daylight saving change.
TimeStandIn g_standIn;
WaitScreen g_screen;
int (*g_keyboardWaitFd)() = nullptr;

void ScreenService(ScreenClock::time_point until) {
    if (g_screen.service) g_screen.service(until);
}

ScreenClock::time_point ScreenDue() {
    return g_screen.due ? g_screen.due() : ScreenClock::time_point::max();
}

int KeyboardWaitFd() {
    return g_keyboardWaitFd ? g_keyboardWaitFd() : -1;
}

// What the input polls found since the last Delay returned (one turn of a poll loop).
struct Turn {
    bool polled = false;
    bool found = false;
    bool keyboard = false;
};
Turn g_turn;
bool g_lastTurnIdle = false;
uint64_t g_turnStartWake = 0;  // WakeCount when the turn began
std::optional<unsigned> g_deadlineMs;
ScreenClock::time_point g_deadline{};

// A turn whose polls all found nothing. The first such turn still sleeps its millisecond:
// a single look at the keyboard before a paced text must not slow that text down.
bool TurnIdle() {
    return g_turn.polled && !g_turn.found;
}

// Milliseconds to the next second of the clock Now() reads, a little over so that Now()
// shows the new second on waking.
unsigned MsToNextSecond() {
    if (g_standIn.clockMs) {
        const int64_t into = ((*g_standIn.clockMs % 1000) + 1000) % 1000;
        return static_cast<unsigned>(1000 - into);
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<unsigned>(1000 - ts.tv_nsec / 1'000'000);
}

// When the pause after the last paced character ends: on the steady clock, and on the test
// clock (in its milliseconds) while a delay hook stands in for sleeping.
ScreenClock::time_point g_paceFree{};
std::optional<int64_t> g_paceFreeTestMs;

bool Woken() {
    return WakeCount() != g_turnStartWake || TerminationSignalled();
}

// Sleeps in poll() until until, the wake-up (when wakeOnEvent; a signal always ends the
// sleep), or standard input turning readable (when watchKeys).
void SleepUntil(ScreenClock::time_point until, bool wakeOnEvent, bool watchKeys) {
    for (;;) {
        DrainWake();
        if (wakeOnEvent ? Woken() : TerminationSignalled()) return;
        const auto now = ScreenClock::now();
        if (now >= until) return;
        pollfd fds[2] = {{WakeFd(), POLLIN, 0}, {watchKeys ? KeyboardWaitFd() : -1, POLLIN, 0}};
        // Rounded up: a wait that ends a fraction of a millisecond early would poll again
        // with nothing to do.
        const auto left = std::chrono::ceil<milliseconds>(until - now).count();
        const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n > 0 && fds[1].fd >= 0 && fds[1].revents != 0) return;
    }
}

// The wait of a poll loop that keeps finding nothing (see Delay in timing.h).
void WaitForSomething(bool watchKeys) {
    unsigned budget = MsToNextSecond();
    if (g_deadlineMs) budget = std::min(budget, *g_deadlineMs);
    if (g_standIn.delay) {
        // The test's hook is the machine's time: it runs a millisecond at a time, so a key or
        // byte it delivers at a given moment is acted on at that moment. The deadline is
        // kept on the test clock where the hook moves it (by however much it likes).
        const std::optional<int64_t> clockEnd =
            g_standIn.clockMs ? std::optional<int64_t>(*g_standIn.clockMs + budget) : std::nullopt;
        for (unsigned spent = 0; !Woken(); ++spent) {
            if (clockEnd ? (g_standIn.clockMs && *g_standIn.clockMs >= *clockEnd) : spent >= budget)
                break;
            auto hook = g_standIn.delay;
            hook(1);
        }
        return;
    }
    const auto now = ScreenClock::now();
    ScreenService(now);
    auto until = now + milliseconds(budget);
    if (g_deadlineMs) until = std::min(until, g_deadline);
    until = std::max(now, std::min(until, ScreenDue()));
    SleepUntil(until, true, watchKeys);
}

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

int64_t NowMilliseconds() {
    return CivilMilliseconds(Now());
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

namespace {

// One turn of a poll loop has ended: what its polls found starts afresh.
void EndTurn(bool idle) {
    g_lastTurnIdle = idle;
    g_turn = Turn{};
    g_deadlineMs.reset();
    g_turnStartWake = WakeCount();
}

// Sleeps until the steady clock reaches until, in the kernel and to the microsecond: the
// wake-up of the interrupt handler is not watched, so a byte leaving the line does not end the
// sleep early only to start it again. A termination request (a signal) ends it.
void SleepUntilAbsolute(ScreenClock::time_point until) {
    const auto since = until.time_since_epoch();
    const auto secs = duration_cast<seconds>(since);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs.count());
    ts.tv_nsec = static_cast<long>(duration_cast<nanoseconds>(since - secs).count());
    // steady_clock is CLOCK_MONOTONIC on Linux.
    while (!TerminationSignalled() &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// The pacing rule, on either clock: when the character that has waited for its pause (ending
// at free) counts as let go, now being when it is. One late by less than a pause keeps the
// rhythm; one later than that starts it afresh.
template <typename Time, typename Duration>
Time ReleaseTime(Time free, Time now, Duration pause) {
    return now - free >= pause ? now : free;
}

}  // namespace

void PaceOutput(unsigned ms) {
    PollTerminationSignal();
    if (g_standIn.delay && g_standIn.clockMs) {
        // On the test clock: the hook is asked for what is left of the pause, if anything.
        // (A pause ends at most two pauses ahead, after one cut short; anything further is a
        // clock that was set back, and no pause runs.)
        const int64_t pause = ms;
        const int64_t now = *g_standIn.clockMs;
        int64_t free = g_paceFreeTestMs.value_or(now - pause);
        if (free - now > 2 * pause) free = now - pause;
        if (free > now) {
            auto hook = g_standIn.delay;
            hook(static_cast<unsigned>(free - now));
        }
        const int64_t after = g_standIn.clockMs.value_or(now);
        g_paceFreeTestMs = ReleaseTime(free, std::max(after, free), pause) + pause;
    } else if (g_standIn.delay) {
        auto hook = g_standIn.delay;
        hook(ms);
    } else {
        const auto pause = milliseconds(ms);
        const auto free = g_paceFree;
        const auto now = ScreenClock::now();
        // The screen keeps up with the output also when the line, not the pause, sets its pace.
        ScreenService(std::max(now, free));
        if (ScreenClock::now() < free) SleepUntilAbsolute(free);
        g_paceFree = ReleaseTime(free, std::max(ScreenClock::now(), free), pause) + pause;
    }
    EndTurn(false);
    PollTerminationSignal();
}

void Delay(unsigned ms) {
    PollTerminationSignal();
    const bool idle = TurnIdle();
    if (ms == 1 && g_turn.found) {
        // The poll loop's millisecond is up: what it waits for is there, and sleeping on
        // would only make the reaction to it a millisecond late.
    } else if (ms == 1 && idle && g_lastTurnIdle) {
        WaitForSomething(g_turn.keyboard);
    } else if (g_standIn.delay) {
        // The hook may replace itself; it runs from a copy so that it outlives that.
        auto hook = g_standIn.delay;
        hook(ms);
    } else {
        const auto until = ScreenClock::now() + milliseconds(ms);
        ScreenService(until);
        SleepUntil(until, false, false);
    }
    EndTurn(idle);
    PollTerminationSignal();
}

void NoteInputPoll(bool found) {
    g_turn.polled = true;
    g_turn.found = g_turn.found || found;
}

void NoteKeyboardPoll(bool found) {
    NoteInputPoll(found);
    g_turn.keyboard = true;
}

void WaitDeadlineIn(unsigned ms) {
    g_deadlineMs = ms;
    g_deadline = ScreenClock::now() + milliseconds(ms);
}

void Beep(unsigned hz, unsigned ms) {
    (void)hz;  // a terminal bell has one pitch
    if (g_screen.bell) g_screen.bell();
    Delay(ms);
}

DosDateTime Now() {
    if (g_standIn.clockMs) return CivilFromMilliseconds(*g_standIn.clockMs);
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

void SetWaitScreen(const WaitScreen& screen) {
    g_screen = screen;
}

void SetKeyboardWaitFd(int (*fd)()) {
    g_keyboardWaitFd = fd;
}

TimeStandIn& StoodInTime() {
    return g_standIn;
}

void ForgetPollTurns() {
    g_turn = Turn{};
    g_lastTurnIdle = false;
}

void ForgetPacedOutput() {
    g_paceFreeTestMs.reset();
}
