// tagbbs as people use it: the record views and its command-line errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programs/program_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace programs {
namespace {

// Runs the built tagbbs binary against a Board made anew for the test, then checks the exit status
// and what was printed. The board's root is the working directory and, for the record views, also
// an argument. Status 0 means the request was answered, 1 a command line that cannot be used, 2 a
// board or record that cannot be found, and 127 a door program that cannot be started.
TEST(TagbbsProgram, ShowsUsersAndNoticesOfTheDemoBoard) {
    Board board;
    const std::string dir = board.Root().string();
    RunResult user = RunProgramToEnd({BinPath("tagbbs"), "user", dir, "2"}, board.Root());
    EXPECT_EQ(user.exitCode, 0) << user.err;
    EXPECT_THAT(user.out, HasSubstr("MARTIN KELLER"));
    EXPECT_THAT(user.out, HasSubstr("not yet validated"));
    EXPECT_THAT(user.out, Not(HasSubstr("SECRET")));

    RunResult notices = RunProgramToEnd({BinPath("tagbbs"), "notices", dir, "4"}, board.Root());
    EXPECT_EQ(notices.exitCode, 0);
    EXPECT_THAT(notices.out, HasSubstr("404-555-7777 was validated"));
}

// A record's fields reach the SysOp's terminal as text: control bytes as ^X, never raw.
TEST(TagbbsProgram, UserFieldsAreShownNotSentRaw) {
    Board board;
    UserRecord u = board.User(2);
    // ESC ]0; up to BEL sets a terminal's window title, and the CR LF after it would start a
    // forged "SL: 255" line.
    u.RealName.assign("EVIL\x1b]0;owned\a\r\nSL: 255");
    u.Location.assign("AREA:X\x1b[2J");
    board.WriteUser(2, u);
    const RunResult user =
        RunProgramToEnd({BinPath("tagbbs"), "user", board.Root().string(), "2"}, board.Root());
    EXPECT_EQ(user.exitCode, 0) << user.err;
    // A control byte shows as ^ and the character 0x40 above it: ESC is 0x1B, so it gives ^[ and
    // the clear-screen sequence reads ^[[2J.
    EXPECT_THAT(user.out, HasSubstr("EVIL^[]0;owned^G^M^JSL: 255"));
    EXPECT_THAT(user.out, HasSubstr("AREA:X^[[2J"));
    EXPECT_EQ(user.out.find('\x1b'), std::string::npos) << user.out;
}

TEST(TagbbsProgram, CommandLineErrors) {
    Board board;
    const std::string dir = board.Root().string();
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // User "99" and the directory "nowhere" are well formed and fail only when looked up, hence 2
    // and not 1.
    const Case cases[] = {
        {{}, 1},
        {{"frobnicate", dir}, 1},
        {{"user", dir}, 1},
        {{"user", dir, "x"}, 1},
        {{"user", dir, "99"}, 2},
        {{"user", (board.Root() / "nowhere").string(), "1"}, 2},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {BinPath("tagbbs")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = RunProgramToEnd(argv, board.Root());
        EXPECT_EQ(r.exitCode, c.code) << (c.args.empty() ? "" : c.args[0]);
        if (c.code == 1) {
            EXPECT_THAT(r.err, HasSubstr("tagbbs --help"));
        }
    }
}

TEST(TagbbsProgram, DoorThatCannotStartIs127) {
    Board board;
    RunResult r = RunProgramToEnd({BinPath("tagbbs"), "door", board.Root().string(), "--verdex",
                                   "/nonexistent/verdex", "2400", "60", "2", "1", "1"},
                                  board.Root());
    EXPECT_EQ(r.exitCode, 127);
}

}  // namespace
}  // namespace programs
