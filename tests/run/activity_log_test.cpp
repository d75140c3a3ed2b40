// The activity log's buffer and file and the error log's per-run heading.
#include "run/activity_log.h"

#include <gmock/gmock.h>

#include "common/text.h"
#include "support/run_fixture.h"

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace runtest {
namespace {

using namespace support;

// Writes through LogLine, ErrorLogLine and LogRunHeader and compares the resulting files byte for
// byte or line by line. Activity lines collect in a buffer that goes to VERDEX.LOG at the fourth
// line or on ForceFlushLog, so a test that reads the file must first fill the buffer or force it
// out. Error lines reach Verdex.Err without a flush. A new file of either kind starts with a title
// box.
class LogTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        Door().Config.LogFile.assign("VERDEX.LOG");
        Door().Config.LogLevel = 1;
    }
    std::string Log() { return ReadHere("VERDEX.LOG"); }
    // Builds the expected box independently of LogHeaderBox. Its five lines and the blank one
    // after them are the six leading entries that the line-by-line checks skip over. The title
    // must already be 67 characters wide, since only the notice line is centred here.
    static std::string Box(const std::string& title) {
        const std::string rule(67, '\xC4');
        return "     \xDA" + rule + "\xBF\r\n" + "     \xB3" + title + "\xB3\r\n" + "     \xB3" +
               rule + "\xB3\r\n" + "     \xB3" + Center(kNoticeLine, 67) + "\xB3\r\n" +
               "     \xC0" + rule + "\xD9\r\n\r\n";
    }
};

TEST_F(LogTest, NewLogStartsWithItsBoxThenTheRunHeader) {
    LogRunHeader();
    const std::string expected =
        Box("           Verdex Log File - Created by: Verdex Standard           ") + " \r\n" +
        " Verdex v1.01 Standard - Remote Autovalidation Manager for TAG v2.6c\r\n" +
        std::string(69, '-') + "\r\n" + "Door Activated on January 05, 1993 at 09:30:00 hours.\r\n";
    EXPECT_EQ(Log(), expected);
}

TEST_F(LogTest, LinesGoOutFourAtATimeAndTheRestOnAForcedFlush) {
    LogLine("one");
    LogLine("two");
    LogLine("three");
    EXPECT_FALSE(Exists("VERDEX.LOG"));
    // The fourth line fills the buffer and creates the file: six lines of heading and four of text
    // make the 10 counted below.
    LogLine("four");
    EXPECT_THAT(Lines(Log()), ElementsAre(_, _, _, _, _, "", "one", "two", "three", "four"));
    LogLine("five");
    LogLine("six");
    EXPECT_EQ(Lines(Log()).size(), 10u);
    ForceFlushLog();
    EXPECT_EQ(Lines(Log()).back(), "six");
    EXPECT_EQ(Lines(Log()).size(), 12u);
    EXPECT_EQ(Door().Log.NextSlot, 1);
}

TEST_F(LogTest, LongLinesAreCutAndEmptyLinesLeaveNothing) {
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    LogLine(hundred);
    LogLine("");
    LogLine(" ");
    LogLine("last");
    // The empty line still used up one of the four slots, or "last" would not have triggered the
    // write. The cut at 80 keeps all 50 a's and 30 of the b's; the error log keeps all 100
    // characters.
    EXPECT_THAT(Lines(Log()), ElementsAre(_, _, _, _, _, "", hundred.substr(0, 80), " ", "last"));
    ErrorLogLine(hundred);
    EXPECT_EQ(Lines(ReadHere("Verdex.Err")).back(), hundred);
}

// A name from the user file cannot forge a line of either log or reach the SysOp's terminal
// raw: CR, LF, ESC, BEL and the other C0 bytes as ^X, DEL as ^?, C1 as \xNN.
TEST_F(LogTest, ControlBytesOfATextAreShownNeverWritten) {
    // The last piece is given its length of 3 because its leading NUL would otherwise end the
    // string at once.
    const std::string forged =
        std::string("RITA\r\nLowered to SL of [255]\x1b[2J\a\x7f\x9b") + std::string("\0!\xe9", 3);
    LogLine(forged);
    ErrorLogLine(forged);
    ForceFlushLog();
    const std::string shown = "RITA^M^JLowered to SL of [255]^[[2J^G^?\\x9B^@!\xe9";
    EXPECT_EQ(Lines(Log()).back(), shown);
    EXPECT_EQ(Lines(ReadHere("Verdex.Err")).back(), shown);
    EXPECT_THAT(Log(), Not(HasSubstr("\r\nLowered")));
}

TEST_F(LogTest, AnEndMarkIsOverwrittenAndTheLogContinued) {
    // The file already exists, so no box is added, and the first new line starts where the 0x1A
    // byte stood.
    WriteFile(Dir() / "VERDEX.LOG", "earlier run\r\n\x1a");
    for (const char* l : {"a", "b", "c", "d"}) LogLine(l);
    EXPECT_EQ(Log(), "earlier run\r\na\r\nb\r\nc\r\nd\r\n");
}

TEST_F(LogTest, ErrorLogHasOneHeadingPerRun) {
    ErrorLogLine("first");
    ErrorLogLine("second");
    Door().Log.ErrorLogStarted = false;  // the next run
    ErrorLogLine("third");
    const std::string heading =
        "Verdex Halted with these \"ERRORS\" on January 05, 1993 at 09:30:00";
    // The box appears once, for the new file, while a blank line and the heading come again with
    // the next run.
    EXPECT_EQ(ReadHere("Verdex.Err"),
              Box("       Verdex \"Error\" Log  - Created by: Verdex v1.01 Standard     ") +
                  "\r\n" + heading + "\r\nfirst\r\nsecond\r\n\r\n" + heading + "\r\nthird\r\n");
    EXPECT_EQ(Door().PendingIoError, 0);
}

TEST(LogHeaderBox, LinesAreSeventyFourCharacters) {
    for (const auto& title : {ActivityLogTitle(), ErrorLogTitle()}) {
        EXPECT_EQ(title.size(), 67u);
        // 74 is the indent of 5, two border characters and the 67 between them, without CR LF.
        for (const auto& l : LogHeaderBox(title)) EXPECT_EQ(l.size(), 74u);
    }
}

}  // namespace
}  // namespace runtest
