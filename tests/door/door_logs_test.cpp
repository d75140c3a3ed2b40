// The door's own use of the activity log: the busy file (made once, removed even when absent,
// its lines logged from level two), and a log that cannot be written ending the run through
// the exit handler.
#include <gmock/gmock.h>

#include <filesystem>

#include "door/busy_file.h"
#include "door/door_fixture.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "run/activity_log.h"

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
};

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

class BusyFileTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door().Config.LogFile.assign("VERDEX.LOG");
        Door().Config.LogLevel = 1;
    }
    std::string Log() { return ReadHere("VERDEX.LOG"); }
};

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

}  // namespace
}  // namespace doortest
