// The activity log's buffer and file, the error log's per-run heading, and the busy file.
#include "run/activity_log.h"

#include <gmock/gmock.h>

#include "door/busy_file.h"
#include "door/door_fixture.h"

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace doortest {
namespace {

class LogTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door().Config.LogFile.assign("VERDEX.LOG");
        Door().Config.LogLevel = 1;
    }
    std::string Log() { return ReadHere("VERDEX.LOG"); }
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
    EXPECT_THAT(Lines(Log()), ElementsAre(_, _, _, _, _, "", hundred.substr(0, 80), " ", "last"));
    ErrorLogLine(hundred);
    EXPECT_EQ(Lines(ReadHere("Verdex.Err")).back(), hundred);
}

// A name from the user file cannot forge a line of either log or reach the SysOp's terminal
// raw: CR, LF, ESC, BEL and the other C0 bytes as ^X, DEL as ^?, C1 as \xNN.
TEST_F(LogTest, ControlBytesOfATextAreShownNeverWritten) {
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
    WriteFile(Dir() / "VERDEX.LOG", "earlier run\r\n\x1a");
    for (const char* l : {"a", "b", "c", "d"}) LogLine(l);
    EXPECT_EQ(Log(), "earlier run\r\na\r\nb\r\nc\r\nd\r\n");
}

TEST_F(LogTest, AnExistingLogThatCannotBeOpenedIsNeverReplaced) {
    std::filesystem::create_directory(Dir() / "VERDEX.LOG");
    const int code = Run([] {
        InstallExitHandler();
        for (const char* l : {"a", "b", "c", "d"}) LogLine(l);
    });
    EXPECT_EQ(code, kIoOpenError);
    EXPECT_TRUE(std::filesystem::is_directory(Dir() / "VERDEX.LOG"));
    EXPECT_THAT(ReadHere("Verdex.Err"), HasSubstr("VERDEX.LOG"));
    EXPECT_EQ(Door().LastDosError, kDosOk);  // the existence test found the entry

    // A log in a directory that is not there: its existence test's result stays behind.
    const int missing = Run([] {
        InstallExitHandler();
        Door().Config.LogFile.assign("NODIR\\VERDEX.LOG");
        for (const char* l : {"a", "b", "c", "d"}) LogLine(l);
    });
    EXPECT_EQ(missing, kIoCreateError);
    EXPECT_EQ(Door().LastDosError, kDosPathNotFound);
}

TEST_F(LogTest, ErrorLogHasOneHeadingPerRun) {
    ErrorLogLine("first");
    ErrorLogLine("second");
    Door().Log.ErrorLogStarted = false;  // the next run
    ErrorLogLine("third");
    const std::string heading =
        "Verdex Halted with these \"ERRORS\" on January 05, 1993 at 09:30:00";
    EXPECT_EQ(ReadHere("Verdex.Err"),
              Box("       Verdex \"Error\" Log  - Created by: Verdex v1.01 Standard     ") +
                  "\r\n" + heading + "\r\nfirst\r\nsecond\r\n\r\n" + heading + "\r\nthird\r\n");
    EXPECT_EQ(Door().PendingIoError, 0);
}

class BusyFileTest : public LogTest {};

TEST_F(BusyFileTest, CreatedOnceAndRemovedEvenWhenAbsent) {
    const std::string dir = Dir().string();
    EXPECT_FALSE(BusyFileExists(dir));
    CreateBusyFile(dir);
    EXPECT_TRUE(BusyFileExists(dir));
    EXPECT_EQ(ReadHere("VRDXNODE.BSY"), "Verdex Busy File...\r\n");
    RemoveBusyFile(dir);
    EXPECT_FALSE(Exists("VRDXNODE.BSY"));
    RemoveBusyFile(dir);
    EXPECT_FALSE(Exists("VRDXNODE.BSY"));
}

TEST_F(BusyFileTest, ItsLinesAreLoggedFromLevelTwo) {
    const std::string dir = Dir().string();
    CreateBusyFile(dir);
    RemoveBusyFile(dir);
    ForceFlushLog();
    EXPECT_EQ(Lines(Log()).size(), 6u);  // the header box alone
    EXPECT_THAT(transcript, Not(HasSubstr("Busy File")));
    std::filesystem::remove(Dir() / "VERDEX.LOG");

    Door().Config.LogLevel = 2;
    CreateBusyFile(dir);
    CreateBusyFile(dir);  // already there: nothing more
    RemoveBusyFile(dir);
    RemoveBusyFile(dir);  // absent: still a success
    ForceFlushLog();
    EXPECT_THAT(Lines(Log()),
                ElementsAre(_, _, _, _, _, "", "Verdex Busy File Created...",
                            "Verdex Busy File Deleted...", "Verdex Busy File Deleted..."));
    EXPECT_THAT(transcript, HasSubstr("Verdex Busy File Created...\r\n"));
}

TEST(LogHeaderBox, LinesAreSeventyFourCharacters) {
    for (const auto& title : {ActivityLogTitle(), ErrorLogTitle()}) {
        EXPECT_EQ(title.size(), 67u);
        for (const auto& l : LogHeaderBox(title)) EXPECT_EQ(l.size(), 74u);
    }
}

}  // namespace
}  // namespace doortest
