// Files the door cannot write or find. The tests run as root, whom permission bits do not
// stop, so a directory stands in for a file that cannot be opened; a board whose data
// directory is gone is the other case. Each run ends with its code, takes the busy file with
// it and leaves the files it could not use as they were.
#include "programs/fault_fixture.h"

using ::testing::HasSubstr;

namespace programs {
namespace {

class UnusableFile : public FaultRun {
protected:
    void SetUp() override {
        Call(FirstCallScript(), CallbackScript());
        before_ = board.User(kAdultCaller);
    }
    // Puts a directory (with a file in it, so it is plainly not empty) where name should be.
    void Block(const fs::path& path) {
        fs::remove(path);
        fs::create_directories(path);
        WriteWholeFile(path / "KEEP.ME", "kept\r\n");
    }
    void ExpectBlockedUntouched(const fs::path& path) {
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(ReadWholeFile(path / "KEEP.ME"), "kept\r\n");
    }
    bool CallerUntouched() const {
        const UserRecord now = board.User(kAdultCaller);
        return std::memcmp(&now, &before_, sizeof now) == 0;
    }
    UserRecord before_{};
};

TEST_F(UnusableFile, LogThatCannotBeOpenedEndsTheRunWithTheOpenError) {
    Block(board.DoorDir() / "VERDEX.LOG");
    const RunResult r = Door();
    EXPECT_EQ(r.exitCode, 102) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("RunTime Error [102]"));
    ExpectBlockedUntouched(board.DoorDir() / "VERDEX.LOG");
    EXPECT_TRUE(CallerUntouched());
}

TEST_F(UnusableFile, TrashcanListThatCannotBeAppendedToIsNeverReplaced) {
    Block(board.DoorDir() / "VRDXTRSH.FON");
    const RunResult r = Door();
    EXPECT_EQ(r.exitCode, 102) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    ExpectBlockedUntouched(board.DoorDir() / "VRDXTRSH.FON");
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("RunTime Error [102]"));
    // The caller was validated before his entry was due; his record is whole.
    EXPECT_EQ(board.User(kAdultCaller).SL, 30);
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("Validated using Validation Key"));
}

TEST_F(UnusableFile, UserFileThatCannotBeOpenedEndsWithCode4) {
    const std::string users = ReadWholeFile(board.DataDir() / "USER.LST");
    fs::rename(board.DataDir() / "USER.LST", board.Root() / "USER.LST.saved");
    Block(board.DataDir() / "USER.LST");
    const RunResult r = Door();
    EXPECT_EQ(r.exitCode, 4) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    ExpectBlockedUntouched(board.DataDir() / "USER.LST");
    EXPECT_EQ(ReadWholeFile(board.Root() / "USER.LST.saved"), users);
}

// The board's files and the door's translation list, each unreadable in turn: the run ends
// with that file's code before the caller is touched.
TEST_F(UnusableFile, BoardFilesThatCannotBeOpenedEndWithTheirCodes) {
    struct Case {
        const char* what;
        fs::path path;
        int code;
    };
    const Case cases[] = {
        {"status record", board.BbsDir() / "STATUS.DAT", 3},
        {"validation file", board.DataDir() / "VALIDATE.DAT", 5},
        {"local exchanges", board.DoorDir() / "VRDXFON.LST", 6},
    };
    for (const Case& c : cases) {
        const std::string bytes = ReadWholeFile(c.path);
        Block(c.path);
        // A fresh call for each run: the script of the last one has ended.
        modem.reset();
        Call(FirstCallScript(), CallbackScript());
        const RunResult r = Door();
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.out;
        EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY")) << c.what;
        ExpectBlockedUntouched(c.path);
        EXPECT_TRUE(CallerUntouched()) << c.what;
        fs::remove_all(c.path);
        WriteWholeFile(c.path, bytes);
    }
}

TEST_F(UnusableFile, MissingDataDirectoryEndsWithCode4) {
    fs::rename(board.DataDir(), board.Root() / "DATA.saved");
    const RunResult r = Door();
    EXPECT_EQ(r.exitCode, 4) << r.out;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_FALSE(fs::exists(board.DataDir()));
    const std::vector<std::string> block = LastLogBlock();
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block.back(), " ");
}

}  // namespace
}  // namespace programs
