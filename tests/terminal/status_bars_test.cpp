// The seconds clock, the timers and the online status bars.
#include "terminal/status_bars.h"

#include <gmock/gmock.h>

#include "common/text.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"
#include "terminal/terminal_fixture.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace terminaltest {
namespace {

// Checks the door's sense of time from the bottom up: day numbers, the running seconds built from
// them, the two limits, and the bars that show the time left. The tests do not wait; they move
// StartTime, LastActivity or the test clock relative to NowSeconds() and then call CheckTimers or
// DrawOnlineStatus. Those calls can end the run, so they go through Run(), which gives back the
// exit code.
TEST(DayNumber, CountsDaysSinceNewYear1990) {
    struct Case {
        uint16_t day, month, year, number;
    };
    // The dates lie on both sides of leap days. 29 February 1992 is 730 days for two plain years,
    // 31 for January and 28 more, which makes 789; 2000 counts as a leap year too.
    const Case cases[] = {{1, 1, 1990, 0},      {1, 3, 1990, 59},    {1, 1, 1992, 730},
                          {29, 2, 1992, 789},   {1, 3, 1992, 790},   {28, 2, 1994, 1519},
                          {1, 3, 1994, 1520},   {29, 2, 1996, 2250}, {1, 3, 1996, 2251},
                          {31, 12, 1999, 3651}, {1, 3, 2000, 3712}};
    for (const auto& c : cases)
        EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.number)
            << c.day << "." << c.month << "." << c.year;
}

using StatusTest = CallerOnLineTest;

TEST_F(StatusTest, NowSecondsRunsOnAcrossMidnight) {
    SetTestClock(DosDateTime{1993, 12, 31, 5, 23, 59, 59, 0});
    const int32_t before = NowSeconds();
    AdvanceClock(1000);
    // The time of day falls from 86399 to 0 while the day number rises by one, so the sum still
    // grows by a single second.
    EXPECT_EQ(NowSeconds() - before, 1);
    EXPECT_EQ(before, int32_t{DayNumber(31, 12, 1993)} * 86400 + 86399);
}

TEST_F(StatusTest, InactivityExpiresOnlyPastTheLimit) {
    // Exactly 180 idle seconds are still allowed; the limit has to be passed.
    Door().LastActivity = NowSeconds() - 180;
    EXPECT_EQ(Run([] { CheckTimers(); }), kExitNormal);
    Door().LastActivity = NowSeconds() - 181;
    EXPECT_EQ(Run([] { CheckTimers(); }), kExitInactivity);
    EXPECT_THAT(CallerSaw(), EndsWith("\r\n\a3 Minute Inactivity Timer has expired!"));
}

TEST_F(StatusTest, UsedUpTimeGivesTheInactivityNotice) {
    Door().MinutesAllowed = 5;
    // 300 seconds use up the five minutes exactly, and unlike the idle limit, zero left already
    // ends the run. LastActivity is still fresh, so the idle check cannot be the cause.
    Door().StartTime = NowSeconds() - 300;
    EXPECT_EQ(TimeLeftSeconds(), 0);
    EXPECT_EQ(Run([] { CheckTimers(); }), kExitInactivity);
    EXPECT_THAT(CallerSaw(), EndsWith("\a3 Minute Inactivity Timer has expired!"));
}

TEST_F(StatusTest, TimeLeftMinutesTruncatesTowardZero) {
    struct Case {
        int32_t secondsLeft;
        int16_t minutes;
    };
    for (const Case& c : {Case{59, 0}, Case{-30, 0}, Case{60, 1}, Case{-61, -1}, Case{3599, 59}}) {
        Door().MinutesAllowed = 0;
        // With no minutes allowed, a start in the future leaves exactly secondsLeft. -30 seconds
        // gives 0, where rounding down would give -1.
        Door().StartTime = NowSeconds() + c.secondsLeft;
        EXPECT_EQ(TimeLeftMinutes(), c.minutes) << c.secondsLeft;
    }
}

TEST_F(StatusTest, OnlineBarsShowCallerTimeAndLine) {
    DrawOnlineStatus();
    // Each bar is a left and a right part that together fill the 80 columns: 44 + 36 here and 31 +
    // 49 below.
    EXPECT_EQ(Row(24), PadRight("Martin Keller #2  SL=10 DSL=12", 44) +
                           PadLeft("Calling from: 404-555-1212", 36));
    EXPECT_EQ(Row(25), PadRight("Online Time Left : 60 Minutes ", 31) +
                           PadLeft("Connected on COM1 at 2400 Baud", 49));
    EXPECT_EQ(Row(1),
              Center(" Verdex v1.01 Standard \"Remote Autovalidation Manager\" for TAG v2.6c", 80));
    EXPECT_EQ(Row(2), Center(kNoticeLine, 80));
    EXPECT_EQ(ActiveVideoMemory()[0].attr, 0x30);
    EXPECT_EQ(ActiveVideoMemory()[23 * 80].attr, 0x1F);
    EXPECT_EQ(WhereX(), 1);  // the cursor stays where the dialogue left it
}

TEST_F(StatusTest, MonochromeAdapterGetsTheBarsInItsBuffer) {
    SetBiosVideoMode(kMonoVideoMode);
    DrawOnlineStatus();
    // M is the first letter of the caller's name in row 24; the blank in the colour buffer shows
    // that nothing was drawn there.
    EXPECT_EQ(VideoMemory(kMonoVideoSegment)[23 * 80].ch, 'M');
    EXPECT_EQ(VideoMemory(kColourVideoSegment)[23 * 80].ch, ' ');
}

// Drawing the bars checks the carrier too, so a caller who hangs up is noticed even when no input
// is awaited.
TEST_F(StatusTest, LostCarrierWhenTheBarsAreDrawn) {
    line->SetCarrier(false);
    ASSERT_TRUE(WaitReceiveDrained(1, std::chrono::seconds(5)));
    EXPECT_EQ(Run([] { DrawOnlineStatus(); }), kExitCarrierLost);
}

}  // namespace
}  // namespace terminaltest
