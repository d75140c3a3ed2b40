#include "platform/host/timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/signals.h"
#include "platform/pc/keyboard.h"
#include "platform/testing/hooks.h"

namespace {

class TimingTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetDelayHook({});
        UseRealClock();
        ResetTerminationSignals();
    }
};

struct ClockCase {
    DosDateTime start;
    unsigned advanceMs;
    DosDateTime end;
};
const ClockCase kClockCases[] = {
    // year, month, day, day of week (worked out), hour, minute, second, hundredths
    {{1993, 1, 5, 0, 10, 0, 0, 0}, 0, {1993, 1, 5, 2, 10, 0, 0, 0}},
    {{1993, 12, 31, 0, 23, 59, 59, 50}, 600, {1994, 1, 1, 6, 0, 0, 0, 10}},
    {{1996, 2, 28, 0, 23, 0, 0, 0}, 3'600'000, {1996, 2, 29, 4, 0, 0, 0, 0}},
    {{1999, 12, 31, 0, 12, 0, 0, 0}, 2 * 86'400'000u, {2000, 1, 2, 0, 12, 0, 0, 0}},
    {{2026, 3, 31, 0, 8, 30, 15, 0}, 45'000, {2026, 3, 31, 2, 8, 31, 0, 0}},
};

TEST_F(TimingTest, TestClockAdvancesAcrossMidnightMonthsAndYears) {
    for (const auto& c : kClockCases) {
        SetTestClock(c.start);
        AdvanceClock(c.advanceMs);
        const DosDateTime t = Now();
        const auto shown = [](const DosDateTime& d) {
            return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                   std::to_string(d.day) + " (" + std::to_string(d.dayOfWeek) + ") " +
                   std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
                   std::to_string(d.second) + "." + std::to_string(d.hundredths);
        };
        EXPECT_EQ(shown(t), shown(c.end)) << "from " << shown(c.start);
    }
}

TEST(DaysFromCivil, CountsByTheLeapRuleAndCarriesOutOfRangeFields) {
    struct Case {
        int year, month, day;
        int64_t days;
    };
    const Case cases[] = {
        {1970, 1, 1, 0},    {1969, 12, 31, -1},   {1990, 1, 1, 7305},   {1996, 2, 29, 9555},
        {1996, 3, 0, 9555}, {2000, 3, 1, 11017},  {2024, 2, 29, 19782}, {2100, 3, 1, 47541},
        {1990, 0, 1, 7305}, {1990, 13, 32, 7336},  // a month outside 1..12 counts as January
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days)
            << c.year << "-" << c.month << "-" << c.day;
}

TEST_F(TimingTest, RealClockIsTheHostsLocalTime) {
    const std::time_t before = std::time(nullptr);
    const DosDateTime t = Now();
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_LT(t.hundredths, 100);
    EXPECT_LT(t.second, 60);
}

TEST_F(TimingTest, DelaySleepsAtLeastItsTimeOrCallsTheHook) {
    const auto start = std::chrono::steady_clock::now();
    Delay(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));

    std::vector<unsigned> asked;
    SetDelayHook([&](unsigned ms) { asked.push_back(ms); });
    Delay(1);
    Delay(1000);
    Beep(450, 15);  // the speaker sounds for its time
    EXPECT_EQ(asked, (std::vector<unsigned>{1, 1000, 15}));
}

// A poll loop that finds nothing sleeps in one go until something happens or its next
// deadline; the virtual clock (the hook) shows when it woke and how often the loop turned.
TEST_F(TimingTest, AnIdlePollLoopSleepsUntilAKeyOrItsDeadline) {
    struct Case {
        const char* name;
        unsigned keyAtMs;     // 0: no key
        unsigned deadlineMs;  // 0: none set
        unsigned clockMs;     // milliseconds into the second when the loop starts
        unsigned runForMs;    // the loop gives up after this much virtual time
        unsigned endsAtMs;    // virtual time when the loop ended
        int maxTurns;
    };
    const Case cases[] = {
        {"a key during the sleep is acted on at once", 300, 0, 0, 2000, 300, 3},
        // One plain millisecond, then sleeps of 200 ms each until the loop gives up.
        {"the loop's deadline ends the sleep", 0, 200, 0, 450, 601, 4},
        {"the next second of the clock ends the sleep", 0, 0, 700, 1300, 1300, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseScriptedKeyboard();
        ClearKeyboard();
        SetTestClock({2026, 12, 24, 0, 12, 0, 0, static_cast<uint8_t>(c.clockMs / 10)});
        unsigned elapsed = 0;
        SetDelayHook([&](unsigned ms) {
            elapsed += ms;
            AdvanceClock(ms);
            if (elapsed == c.keyAtMs) QueueKey(KeyWordForChar('k'));
        });
        int turns = 0;
        while (!KeyPressed() && elapsed < c.runForMs) {
            ++turns;
            if (c.deadlineMs) WaitDeadlineIn(c.deadlineMs);
            Delay(1);
        }
        EXPECT_EQ(elapsed, c.endsAtMs);
        EXPECT_LE(turns, c.maxTurns);
        ClearKeyboard();
    }
}

// The pause after each character and the line's own time overlap. The test plays a 16-byte
// transmit ring and its line on the virtual clock: a character waits for room in the ring (the
// clock moves on to the moment a byte has left), then goes on the line behind the one before
// it. N characters then take N * max(character time, 1 ms), never N * (1 ms + character time).
TEST_F(TimingTest, ThePauseAfterACharacterRunsWhileTheLineSendsIt) {
    constexpr int kChars = 2000;
    constexpr int kRing = 16;
    for (const unsigned baud : {2400u, 9600u, 19200u, 38400u, 57600u}) {
        SCOPED_TRACE(baud);
        SetTestClock({2026, 12, 24, 0, 12, 0, 0, 0});
        // Virtual milliseconds since the start (the DOS clock shows hundredths only).
        int64_t now = 0;
        const auto advance = [&](unsigned ms) {
            now += ms;
            AdvanceClock(ms);
        };
        unsigned paused = 0;
        SetDelayHook([&](unsigned ms) {
            paused += ms;
            advance(ms);
        });
        const double charMs = 10'000.0 / baud;
        std::vector<double> leaves;  // when each queued character has left the line
        double lineFree = 0;
        for (int i = 0; i < kChars; ++i) {
            PaceOutput(1);
            // Room in the ring: the character 16 places ahead has left.
            if (i >= kRing && leaves[i - kRing] > now)
                advance(static_cast<unsigned>(std::ceil(leaves[i - kRing] - now)));
            lineFree = std::max(lineFree, double(now)) + charMs;
            leaves.push_back(lineFree);
        }
        const double expectMs = kChars * std::max(charMs, 1.0);
        EXPECT_GE(leaves.back(), expectMs * 0.99);
        EXPECT_LE(leaves.back(), expectMs * 1.01 + 2);
        // A slow line leaves next to no pause to sleep once the ring is full.
        if (charMs > 1.5) {
            EXPECT_LE(paused, 2u * kRing);
        }
    }
}

// The pause's end is absolute: a wake-up part of the way through (the hook handing back before
// the clock reached the end) neither restarts it nor pushes the next one back.
TEST_F(TimingTest, APauseCutShortKeepsTheRhythm) {
    SetTestClock({2026, 12, 24, 0, 12, 0, 0, 0});
    std::vector<unsigned> asked;
    unsigned elapsed = 0;
    bool shortWake = false;
    SetDelayHook([&](unsigned ms) {
        asked.push_back(ms);
        const unsigned moved = shortWake ? ms / 2 : ms;
        elapsed += moved;
        AdvanceClock(moved);
    });
    PaceOutput(4);  // the first character after a quiet spell goes at once
    shortWake = true;
    PaceOutput(4);  // asked for 4 ms, woken after 2
    shortWake = false;
    PaceOutput(4);  // the rhythm holds: this one is due 8 ms after the first
    EXPECT_EQ(asked, (std::vector<unsigned>{4, 6}));
    EXPECT_EQ(elapsed, 8u);
}

int g_requested = 0;

TEST_F(TimingTest, DelayActsOnATerminationRequest) {
    g_requested = 0;
    CatchTerminationSignals([](int signal) { g_requested = signal; });
    SetDelayHook([](unsigned) {});
    RaiseTerminationRequest(SIGHUP);
    Delay(1);
    EXPECT_EQ(g_requested, SIGHUP);
}

}  // namespace
