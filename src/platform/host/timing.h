// Time on the PC: the millisecond delay, the speaker and the DOS clock (host local time).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Sleeps ms milliseconds (in the kernel). Also where the local screen is brought up to
// date while a program waits.
//
// The 1 ms delay of a poll loop that keeps finding nothing sleeps longer: when the input
// polls (KeyPressed, NoteInputPoll) of this turn and of the turn before found nothing, it
// sleeps until something the loop polls may have changed (a byte or modem-line change taken
// by the interrupt handler, a key, a signal) or until the loop's next deadline: the next
// second of the clock (the timers and the clocks shown count in seconds), a deadline set
// with WaitDeadlineIn, or a screen refresh that is due. Reactions stay within a millisecond
// and a waiting program costs one wake-up a second. A 1 ms delay in a turn whose polls found
// input waiting does not sleep at all: the loop has what it waited for.
void Delay(unsigned ms);

// The pause after each character of paced output (ms milliseconds, SendChar's pause), taken
// before the next character goes. Its end is absolute: ms after the character before was let
// go, so whatever that character spent meanwhile (waiting for room in the transmit ring while
// the line sends) counts toward it, and characters follow each other max(their line time, ms)
// apart, never the sum. Output that has stood still longer finds its pause over and goes at
// once. The sleep is not cut short or stretched by wake-ups of the interrupt handler, and a
// character let go late (a slow wake-up) does not push the ones after it back: they keep the
// rhythm, up to one pause of catching up.
void PaceOutput(unsigned ms);

// An input poll outside the platform (the COM driver's receive check) reports whether it
// found input waiting.
void NoteInputPoll(bool found);

// The loop's own next deadline, ms from now: the next waiting Delay ends there at the
// latest. Holds for one Delay; a loop that counts its time sets it each turn.
void WaitDeadlineIn(unsigned ms);

// Sounds the speaker at hz for ms milliseconds (the terminal bell stands in for it).
void Beep(unsigned hz, unsigned ms);

// The DOS date and time (int 21h functions 2Ah/2Ch).
struct DosDateTime {
    uint16_t year;      // 1980..2099
    uint8_t month;      // 1..12
    uint8_t day;        // 1..31
    uint8_t dayOfWeek;  // 0 = Sunday
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};

// The host's local date and time (or the clock that stands in for it, see TimeStandIn).
DosDateTime Now();

// Date arithmetic, the one place every layer counts days with (Gregorian leap rule, no time
// zones: the DOS clock is local time). Days from 1 January 1970 to year-month-day; a day
// outside its month counts on from the month's first day (day 0 is the last day of the
// month before), and a month outside 1..12 counts as January.
int64_t DaysFromCivil(int year, int month, int day);
// Milliseconds from 1 January 1970 00:00 to the date and time of t (dayOfWeek is not read).
int64_t CivilMilliseconds(const DosDateTime& t);
// The clock Now() reads (the test clock in tests) in milliseconds, across midnight and month
// ends; the run's millisecond limits are differences of it.
int64_t NowMilliseconds();
// The date and time ms milliseconds after 1 January 1970 00:00, its dayOfWeek included.
DosDateTime CivilFromMilliseconds(int64_t ms);

// Inside the platform: what a wait keeps up besides the clock. The local screen and the
// keyboard sit in the PC room above this one and hand their parts in when they are linked
// (renderer.cpp, keyboard.cpp); until then a wait only sleeps.
using ScreenClock = std::chrono::steady_clock;
struct WaitScreen {
    // Brings the screen up to date for a wait that ends at until (ScreenService).
    void (*service)(ScreenClock::time_point until) = nullptr;
    // When the screen next wants service (ScreenDue).
    ScreenClock::time_point (*due)() = nullptr;
    // The terminal bell (ScreenBell).
    void (*bell)() = nullptr;
};
void SetWaitScreen(const WaitScreen& screen);
// The descriptor a waiting loop's keyboard poll would read (standard input while keys come
// from it and it has not ended), or -1.
void SetKeyboardWaitFd(int (*fd)());
// KeyPressed reports what it found, as NoteInputPoll does for the COM driver; a loop that
// polled the keyboard also has standard input watched while it waits.
void NoteKeyboardPoll(bool found);

// Inside the platform: what stands in for the machine's time (platform/testing/hooks.h sets it
// for the tests). While clockMs is set, Now() answers it (milliseconds since 1 January 1970,
// local time) and it moves only when told to. While delay is set, Delay calls delay(ms)
// instead of sleeping, and a waiting Delay calls delay(1) once a millisecond until something
// happens or its deadline comes (on the stood-in clock when there is one).
struct TimeStandIn {
    std::optional<int64_t> clockMs;
    std::function<void(unsigned ms)> delay;
};
TimeStandIn& StoodInTime();
// Forgets the turns of the poll loop so far (a stand-in delay begins with no loop behind it).
void ForgetPollTurns();
// Forgets where paced output stands on the stood-in clock (a new stand-in begins with no
// output behind it).
void ForgetPacedOutput();
