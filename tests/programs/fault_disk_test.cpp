// A disk that fills up under the door. A file-size limit on the door's process stands in
// for the full disk: a write that would take a file past it fails (SIGXFSZ is ignored, as the
// signal's default would kill the run before it could report anything). Whatever file
// meets the limit, the run takes the run-time error path, the busy file goes, and no file is
// left with half a line or half a record: the list and the board's records are as they were
// or whole.
#include <signal.h>
#include <sys/resource.h>

#include "programs/fault_fixture.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace programs {
namespace {

constexpr int kOffsetCaller = 6;  // the test caller is copied to the last record of USER.LST

class FullDisk : public FaultRun {
protected:
    void SetUp() override {
        // The caller sits in the file's last record, so a limit can fall inside his record
        // while every file the run writes before it still fits.
        UserRecord caller = board.User(kAdultCaller);
        caller.RecordNumber = kOffsetCaller;
        board.WriteUser(kOffsetCaller, caller);
        Call(FirstCallScript(), CallbackScript());
        userFile_ = ReadWholeFile(board.DataDir() / "USER.LST");
    }

    // Runs the door with its files limited to limit bytes.
    RunResult DoorWithLimit(rlim_t limit) {
        // The limit and the ignored signal are set around the fork, so the child starts with
        // them; this process writes no file meanwhile.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = limit;
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        setrlimit(RLIMIT_FSIZE, &small);
        auto door = board.StartDoor(DoorArgs(kOffsetCaller), {}, true);
        setrlimit(RLIMIT_FSIZE, &old);
        sigaction(SIGXFSZ, &previous, nullptr);
        RunResult r = door->Wait(180s);
        EXPECT_FALSE(r.timedOut);
        return r;
    }

    // The caller's record is the one before the run or the whole validated one; every other
    // record is untouched.
    void ExpectUserFileSound() {
        const std::string now = ReadWholeFile(board.DataDir() / "USER.LST");
        ASSERT_EQ(now.size(), userFile_.size());
        const std::size_t at = kOffsetCaller * sizeof(UserRecord);
        EXPECT_EQ(now.substr(0, at), userFile_.substr(0, at));
        const UserRecord after = board.User(kOffsetCaller);
        if (now.substr(at) == userFile_.substr(at)) return;
        EXPECT_EQ(after.SL, 30) << "a record half written";
        EXPECT_EQ(after.RealName.str(), "MARTIN KELLER");
        EXPECT_EQ(after.DataPhone.str(), "404-555-1212");
    }

    // No line of a text file is cut: it ends with its line end.
    static void ExpectWholeLines(const std::string& text, const char* what) {
        if (!text.empty()) {
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << what;
        }
    }

    std::string userFile_;
};

// The log meets the limit: the rest of the run cannot be logged.
TEST_F(FullDisk, LogWriteTakesTheRunTimeErrorPath) {
    std::string oldLog;
    while (oldLog.size() < 8000) oldLog += "Earlier run: a line of the log, kept as it was.\r\n";
    board.WriteDoorFile("VERDEX.LOG", oldLog);
    const RunResult r = DoorWithLimit(oldLog.size() + 300);
    EXPECT_EQ(r.exitCode, 101) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), StartsWith(oldLog));
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("RunTime Error [101]"));
    ExpectUserFileSound();
}

// The trashcan list meets the limit while the caller's entry is appended.
TEST_F(FullDisk, TrashcanAppendLeavesTheListAsItWas) {
    std::string list = "; the list of numbers used for validations\r\n";
    for (int i = 0; list.size() < 8000; ++i)
        list += "404-555-" + std::to_string(1000 + i) +
                " ;DATA   SOMEBODY ELSE                  4      01/05/93 09:00:00\r\n";
    board.WriteDoorFile("VRDXTRSH.FON", list);
    const RunResult r = DoorWithLimit(list.size() + 30);
    EXPECT_EQ(r.exitCode, 101) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_EQ(board.ReadDoorFile("VRDXTRSH.FON"), list);
    // The list the write failed on is named in the error log and on standard error, with
    // the system's reason, whatever the error log itself could take.
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("RunTime Error [101]"));
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("VRDXTRSH.FON"));
    EXPECT_THAT(r.err, HasSubstr("/VRDXTRSH.FON: write: File too large")) << r.err;
    ExpectUserFileSound();
    ExpectWholeLines(board.ReadDoorFile("VERDEX.LOG"), "VERDEX.LOG");
}

// The limit falls inside the caller's record: the record is written whole or not at all.
TEST_F(FullDisk, UserRecordIsNeverHalfWritten) {
    const RunResult r = DoorWithLimit(kOffsetCaller * sizeof(UserRecord) + 100);
    EXPECT_EQ(r.exitCode, 9) << r.out;
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"),
                HasSubstr("Unable to Write Validation Changes to User.lst"));
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    ExpectUserFileSound();
    EXPECT_EQ(board.User(kOffsetCaller).SL, board.User(kAdultCaller).SL);
}

// The short-message file meets the limit: no half notice is left in it.
TEST_F(FullDisk, NoticeFileKeepsWholeRecords) {
    const fs::path notices = board.DataDir() / "SHORTMSG.DAT";
    std::string bytes = ReadWholeFile(notices);
    while (bytes.size() < 5000) bytes += bytes.substr(0, sizeof(ShortMessageRecord));
    WriteWholeFile(notices, bytes);
    const RunResult r = DoorWithLimit(bytes.size() + 50);
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_EQ(ReadWholeFile(notices), bytes);
    ExpectUserFileSound();
}

}  // namespace
}  // namespace programs
