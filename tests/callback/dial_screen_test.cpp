// The dialing screen and the SysOp keys that steer the dialer from it.
#include "callback/dial_screen.h"

#include <gmock/gmock.h>

#include "callback/dial_state.h"
#include "common/text.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"
#include "terminal/terminal_fixture.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace callbacktest {
namespace {

using terminaltest::CallerOnLineTest;

// A caller on line, the dialer's state fresh.
class DialScreenTest : public CallerOnLineTest {
protected:
    void SetUp() override {
        CallerOnLineTest::SetUp();
        // The dial state outlives a single test, so without this reset an abort or recycle request
        // set by one test would still stand in the next.
        ResetDialState();
    }
};

TEST_F(DialScreenTest, DialKeysChangeTimeAndAttemptsWithinTheirLimits) {
    Door().Caller.TimeUsed = 20;
    // Config.DialAttempts is 3 here, so this attempt is already the last one, which is the floor
    // for F7.
    Dial().Attempt = 3;
    QueueKey(0x4100);  // F7 at attempt 3 of 3: no change
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 3);

    Type("bB");        // F8 twice, by the plain letters
    QueueKey(0x3C00);  // F2
    // One call works through all three queued keys: attempts go from 3 to 5, and F2 adds 5 minutes
    // to the allowance while taking 5 off the time used, 20 to 15.
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 5);
    EXPECT_EQ(Door().MinutesAllowed, 65);
    EXPECT_EQ(int{Door().Caller.TimeUsed}, 15);

    // F7 now succeeds because 4 is still above attempt 3, and F3 exactly undoes the earlier F2.
    Type("a=");  // F7, F3
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 4);
    EXPECT_EQ(Door().MinutesAllowed, 60);
    EXPECT_EQ(int{Door().Caller.TimeUsed}, 20);

    // The upper limit: F8 (0x4200) at 255 must leave the count alone.
    Door().Config.DialAttempts = 255;
    QueueKey(0x4200);
    HandleDialKeys();
    EXPECT_EQ(Door().Config.DialAttempts, 255);

    QueueKey(0x3B00);  // F1
    HandleDialKeys();
    EXPECT_TRUE(Dial().RecycleRequest);
    // The status rows are compared over the full 80 columns, 49 + 31 here and 69 + 11 below, so
    // stale characters in the padding would fail too.
    EXPECT_EQ(Row(24), PadRight("SL=10 DSL=12  Timeleft = 60 Minutes", 49) +
                           PadLeft("Dialing Attempt 3 of 255 ", 31));
    EXPECT_EQ(Row(23),
              PadRight("Martin Keller of Atlanta, Ga at 404-555-1212", 69) + PadLeft("COM1 ", 11));
}

TEST_F(DialScreenTest, EscAbortsAtOnceAndLeavesLaterKeys) {
    // The literal is split because \x takes every hex digit after it, and "\x1bb" would be read as
    // one oversized character instead of ESC followed by b.
    Type(
        "\x1b"
        "b");
    HandleDialKeys();
    EXPECT_TRUE(Dial().AbortRequest);
    EXPECT_EQ(Door().Config.DialAttempts, 3);
    EXPECT_THAT(transcript, EndsWith("\a\a\a"));
    // The b is still queued: handling stops at ESC, which is also why the attempts stayed at 3.
    EXPECT_TRUE(KeyPressed());
}

void RecordDialerRan();
bool g_dialerRan = false;
void RecordDialerRan() {
    g_dialerRan = true;
}

TEST_F(DialScreenTest, DialScreenIsTheImageWithTheDialerBehindIt) {
    // A stub stands in for the dialer, so the screen is drawn without a modem or a call.
    SetCallbackDialer(RecordDialerRan);
    g_dialerRan = false;
    ShowDialScreen();
    SetCallbackDialer(nullptr);
    EXPECT_TRUE(g_dialerRan);
    EXPECT_EQ(WindowTop(), 1);
    EXPECT_EQ(WindowBottom(), 23);
    EXPECT_EQ(TextAttr(), 0x07);

    struct Cell {
        int x, y;
        uint8_t ch, attr;
    };
    // Positions count from 1; attr holds the background in its high digit and the foreground in
    // its low one, so 0x1E is yellow on blue.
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
        // Video memory is a flat array of 80-column rows counted from 0: cell 4,2 is index 1 * 80
        // + 3 = 83.
        EXPECT_EQ(video[(c.y - 1) * 80 + c.x - 1].ch, c.ch) << c.x << "," << c.y;
        EXPECT_EQ(video[(c.y - 1) * 80 + c.x - 1].attr, c.attr) << c.x << "," << c.y;
    }
    EXPECT_THAT(Row(19), HasSubstr("[F1]=Recycle Modem"));
    EXPECT_THAT(Row(20), HasSubstr("[F8]=Add 1 Dial Attempt"));
    EXPECT_THAT(Row(25), HasSubstr(std::string(kNoticeLine)));
}

}  // namespace
}  // namespace callbacktest
