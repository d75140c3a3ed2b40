// The seconds clock, the timers, the online status bars, the dialing screen and its keys.
#include <gmock/gmock.h>

#include "door/door_fixture.h"
#include "door/exit_codes.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace doortest {
namespace {

// Covers the clock and timers, the online bars, and the dialing screen with the keys that adjust a
// callback in progress. The fixture opens the line and fills in a caller with 60 fresh minutes,
// and each test then changes only the state it needs. Key tests queue keystrokes first and let
// HandleDialKeys consume them, reading the outcome from the door state, the dial requests and the
// painted rows. Screen tests compare characters and attributes directly in video memory.
TEST(DayNumber, CountsDaysSinceNewYear1990) {
    struct Case {
        uint16_t day, month, year, number;
    };
    // 2000 is a leap year too: 1 January 2000 is day 3652, and 31 + 29 more days give 3712 for 1
    // March.
    const Case cases[] = {{1, 1, 1990, 0},      {1, 3, 1990, 59},    {1, 1, 1992, 730},
                          {29, 2, 1992, 789},   {1, 3, 1992, 790},   {28, 2, 1994, 1519},
                          {1, 3, 1994, 1520},   {29, 2, 1996, 2250}, {1, 3, 1996, 2251},
                          {31, 12, 1999, 3651}, {1, 3, 2000, 3712}};
    for (const auto& c : cases)
        EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.number)
            << c.day << "." << c.month << "." << c.year;
}

// Puts a caller on an open line before each test. The base SetUp and OpenLine run first, so the
// values assigned here are the ones the test starts from.
class StatusTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        OpenLine();
        DoorState& door = Door();
        // Name and place are stored in capitals but expected on screen with only the first letter
        // of each word large, so "GA" shows as "Ga".
        door.Caller.RealName.assign("MARTIN KELLER");
        door.Caller.Location.assign("ATLANTA, GA");
        door.Caller.SL = 10;
        door.Caller.DSL = 12;
        door.UserNumber = 2;
        door.Phone.assign("404-555-1212");
        door.Baud = 2400;
        door.Config.TimeoutMinutes = 3;
        door.Config.DialAttempts = 3;
        // The limit is held twice, in minutes and in seconds; 3 * 60 = 180 keeps the two in step.
        door.TimeoutSeconds = 180;
        door.MinutesAllowed = 60;
        // One reading of the clock serves both fields, so a test begins with nothing used and no
        // idle time.
        door.StartTime = door.LastActivity = NowSeconds();
    }
};

TEST_F(StatusTest, NowSecondsRunsOnAcrossMidnight) {
    SetTestClock(DosDateTime{1993, 12, 31, 5, 23, 59, 59, 0});
    const int32_t before = NowSeconds();
    AdvanceClock(1000);
    EXPECT_EQ(NowSeconds() - before, 1);
    EXPECT_EQ(before, int32_t{DayNumber(31, 12, 1993)} * 86400 + 86399);
}

TEST_F(StatusTest, InactivityExpiresOnlyPastTheLimit) {
    // Exactly 180 idle seconds still pass; the next case, one second more, ends the run.
    Door().LastActivity = NowSeconds() - 180;
    EXPECT_EQ(Run([] { CheckTimers(); }), kExitNormal);
    Door().LastActivity = NowSeconds() - 181;
    EXPECT_EQ(Run([] { CheckTimers(); }), kExitInactivity);
    EXPECT_THAT(CallerSaw(), EndsWith("\r\n\a3 Minute Inactivity Timer has expired!"));
}

TEST_F(StatusTest, UsedUpTimeGivesTheInactivityNotice) {
    Door().MinutesAllowed = 5;
    // The five minutes are spent to the second. LastActivity is left alone, yet the caller gets
    // the inactivity text and exit code.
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
    // -30 and -61 tell truncation from rounding down, which would give -1 and -2.
    for (const Case& c : {Case{59, 0}, Case{-30, 0}, Case{60, 1}, Case{-61, -1}, Case{3599, 59}}) {
        Door().MinutesAllowed = 0;
        Door().StartTime = NowSeconds() + c.secondsLeft;
        EXPECT_EQ(TimeLeftMinutes(), c.minutes) << c.secondsLeft;
    }
}

TEST_F(StatusTest, OnlineBarsShowCallerTimeAndLine) {
    DrawOnlineStatus();
    // The two padded halves fill the row: 44 + 36 = 80 columns here, 31 + 49 on row 25.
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
    EXPECT_EQ(VideoMemory(kMonoVideoSegment)[23 * 80].ch, 'M');
    EXPECT_EQ(VideoMemory(kColourVideoSegment)[23 * 80].ch, ' ');
}

TEST_F(StatusTest, LostCarrierWhenTheBarsAreDrawn) {
    line->SetCarrier(false);
    // The drop has to be through before drawing starts, so a timeout here stops the test instead
    // of letting the exit code mislead.
    ASSERT_TRUE(WaitReceiveDrained(1, std::chrono::seconds(5)));
    EXPECT_EQ(Run([] { DrawOnlineStatus(); }), kExitCarrierLost);
}

TEST_F(StatusTest, DialKeysChangeTimeAndAttemptsWithinTheirLimits) {
    Door().Caller.TimeUsed = 20;
    // F7 may not take the limit below the attempt under way: at attempt 3, lowering 3 to 2 is
    // refused.
    Dial().Attempt = 3;
    QueueKey(0x4100);  // F7 at attempt 3 of 3: no change
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 3);

    // The upper-case letter has the same value as the function key's scan code: 'B' is 0x42, as in
    // F8's key word 0x4200. One call works through all three queued keys.
    Type("bB");        // F8 twice, by the plain letters
    QueueKey(0x3C00);  // F2
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 5);
    EXPECT_EQ(Door().MinutesAllowed, 65);
    // F2 moves five minutes from used to allowed: 60 and 20 become 65 and 15. F3 below moves them
    // back.
    EXPECT_EQ(int{Door().Caller.TimeUsed}, 15);

    Type("a=");  // F7, F3
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 4);
    EXPECT_EQ(Door().MinutesAllowed, 60);
    EXPECT_EQ(int{Door().Caller.TimeUsed}, 20);

    // 255 is the ceiling: one more F8 must leave it there and not wrap to 0.
    Door().Config.DialAttempts = 255;
    QueueKey(0x4200);
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 255);

    QueueKey(0x3B00);  // F1
    HandleDialKeys();
    EXPECT_TRUE(Dial().RecycleRequest);
    EXPECT_EQ(Row(24), PadRight("SL=10 DSL=12  Timeleft = 60 Minutes", 49) +
                           PadLeft("Dialing Attempt 3 of 255 ", 31));
    EXPECT_EQ(Row(23),
              PadRight("Martin Keller of Atlanta, Ga at 404-555-1212", 69) + PadLeft("COM1 ", 11));
}

TEST_F(StatusTest, EscAbortsAtOnceAndLeavesLaterKeys) {
    // The literal is split because b is a hex digit: written together, "\x1bb" would be read as a
    // single escape.
    Type(
        "\x1b"
        "b");
    HandleDialKeys();
    EXPECT_TRUE(Dial().AbortRequest);
    EXPECT_EQ(Door().Config.DialAttempts, 3);
    EXPECT_THAT(transcript, EndsWith("\a\a\a"));
    // The b typed after Esc is still waiting, and the attempts above are still 3, so handling
    // stopped at Esc.
    EXPECT_TRUE(KeyPressed());
}

void RecordDialerRan();
// Keeps its value from test to test within a process, so it is cleared before use.
bool g_dialerRan = false;
void RecordDialerRan() {
    g_dialerRan = true;
}

TEST_F(StatusTest, DialScreenIsTheImageWithTheDialerBehindIt) {
    SetCallbackDialer(RecordDialerRan);
    g_dialerRan = false;
    ShowDialScreen();
    // The hook is removed before any check, so later tests do not inherit it.
    SetCallbackDialer(nullptr);
    EXPECT_TRUE(g_dialerRan);
    // Scrolling is confined to rows 1 to 23, which keeps rows 24 and 25 out of the dialogue's
    // reach.
    EXPECT_EQ(WindowTop(), 1);
    EXPECT_EQ(WindowBottom(), 23);
    EXPECT_EQ(TextAttr(), 0x07);

    struct Cell {
        int x, y;
        uint8_t ch, attr;
    };
    // Columns and rows count from 1. Blanks are listed too, since their attribute still colours
    // the cell: the first two on row 25 differ only in that.
    const Cell cells[] = {
        {1, 1, 0xB1, 0x17},  {4, 2, 0xD5, 0x19},  {76, 4, 0xBE, 0x19}, {8, 3, 'V', 0x1B},
        {15, 3, 'v', 0x1F},  {30, 3, 0xFE, 0x1E}, {35, 3, 'A', 0x1E},  {77, 3, 0xB0, 0x09},
        {5, 5, 0xB0, 0x09},  {6, 7, 0xD5, 0x47},  {10, 7, 'C', 0x4E},  {8, 8, ' ', 0x47},
        {10, 12, 'M', 0x4E}, {7, 15, 0xB0, 0x09}, {6, 18, 0xD5, 0x78}, {7, 19, '[', 0x70},
        {8, 19, 'F', 0x74},  {12, 19, 'R', 0x71}, {7, 20, '[', 0x70},  {8, 20, 'E', 0x74},
        {47, 20, '[', 0x70}, {1, 25, ' ', 0x7F},  {2, 25, ' ', 0x70},
    };
    const VideoCell* video = VideoMemory(kColourVideoSegment);
    for (const Cell& c : cells) {
        // Column 8 of row 3 is cell 2 * 80 + 7 = 167.
        EXPECT_EQ(video[(c.y - 1) * 80 + c.x - 1].ch, c.ch) << c.x << "," << c.y;
        EXPECT_EQ(video[(c.y - 1) * 80 + c.x - 1].attr, c.attr) << c.x << "," << c.y;
    }
    EXPECT_THAT(Row(19), HasSubstr("[F1]=Recycle Modem"));
    EXPECT_THAT(Row(20), HasSubstr("[F8]=Add 1 Dial Attempt"));
    EXPECT_THAT(Row(25), HasSubstr(std::string(kNoticeLine)));
}

}  // namespace
}  // namespace doortest
