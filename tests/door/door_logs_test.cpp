// The door's own use of the activity log: a log that cannot be written ending the run through
// the exit handler. (The busy file's lines are tested in busy_file_test.cpp.)
#include <gmock/gmock.h>

#include <filesystem>

#include "door/door_fixture.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "run/activity_log.h"

using ::testing::HasSubstr;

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

}  // namespace
}  // namespace doortest
