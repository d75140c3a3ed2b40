// The door in a real 80x25 terminal (tmux): the SysOp's screen shows the status bars around
// the dialogue, and the local keyboard answers the pause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programs/program_fixture.h"
#include "support/terminal.h"

using ::testing::HasSubstr;

namespace programs {
namespace {

// The screen's 25 rows, so a row that is blank still has its place.
std::vector<std::string> Rows25(const std::string& screen) {
    std::vector<std::string> rows = DosLines(screen);
    rows.resize(25);
    return rows;
}

TEST(DoorScreen, StatusBarsFrameTheDialogueAndTheLocalKeyAnswersThePause) {
    if (!support::HaveTmux()) GTEST_SKIP() << "tmux is missing";
    TempDir scratch;
    WriteWholeFile(scratch.Path() / "caller.scr", "pause 120000\n");
    auto modem = std::make_unique<ModemSim>(
        std::vector<std::string>{"--call", (scratch.Path() / "caller.scr").string()},
        scratch.Path());
    Board board(modem->Url());
    support::Terminal term(board.DoorDir(), "'" + BinPath("verdex") + "' 2400 60 2 1 1");
    ASSERT_TRUE(term.Started());

    auto screen = Rows25(term.Expect("Press any Key to Continue"));
    EXPECT_THAT(screen[0],
                HasSubstr("Verdex v1.01 Standard \"Remote Autovalidation Manager\" for TAG v2.6c"));
    EXPECT_THAT(screen[1], HasSubstr("Phone callback verification for new members"));
    EXPECT_THAT(screen[23], HasSubstr("Martin Keller #2  SL=10 DSL=10"));
    EXPECT_THAT(screen[23], HasSubstr("Calling from: 404-555-1212"));
    EXPECT_THAT(screen[24], ::testing::ContainsRegex("Online Time Left : (59|60) Minutes"));
    EXPECT_THAT(screen[24], HasSubstr("Connected on COM1 at 2400 Baud"));
    bool bannerInWindow = false;
    for (int row = 2; row < 23; ++row)
        bannerInWindow |=
            screen[row].find("Verdex v1.01S - AutoValidation Manager") != std::string::npos;
    EXPECT_TRUE(bannerInWindow);

    term.Type(" ");
    screen = Rows25(term.Expect("It only takes a minute."));
    EXPECT_THAT(screen[23], HasSubstr("Martin Keller #2"));  // still framed after scrolling

    modem.reset();  // the line goes dead under the caller
    EXPECT_EQ(term.ExitCode(), "12\n") << board.ReadDoorFile("VERDEX.LOG");
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
}

// On a terminal of 24 rows the door says so once on standard error and shows rows 1-24; made
// 80x25, the terminal shows row 25, the status bar, too.
TEST(DoorScreen, ASmallTerminalIsToldOfAndARowMoreShowsTheStatusBar) {
    if (!support::HaveTmux()) GTEST_SKIP() << "tmux is missing";
    TempDir scratch;
    WriteWholeFile(scratch.Path() / "caller.scr", "pause 120000\n");
    auto modem = std::make_unique<ModemSim>(
        std::vector<std::string>{"--call", (scratch.Path() / "caller.scr").string()},
        scratch.Path());
    Board board(modem->Url());
    const fs::path err = scratch.Path() / "err.txt";
    support::TerminalOptions small;
    small.rows = 24;
    support::Terminal term(board.DoorDir(),
                           "'" + BinPath("verdex") + "' 2400 60 2 1 1 2>'" + err.string() + "'",
                           small);
    ASSERT_TRUE(term.Started());
    auto screen = term.Expect("Press any Key to Continue");
    EXPECT_THAT(support::Terminal::Row(screen, 1), HasSubstr("Verdex v1.01 Standard"));
    EXPECT_THAT(support::Terminal::Row(screen, 24), HasSubstr("Martin Keller #2"));
    EXPECT_EQ(ReadWholeFile(err),
              "verdex: the terminal is 80x24, the screen 80x25: only rows 1-24 and columns 1-80 "
              "show until the terminal is made 80x25\n");

    ASSERT_EQ(term.Tmux({"resize-window", "-x", "80", "-y", "25"}), 0);
    screen = term.Expect("Connected on COM1 at 2400 Baud");
    EXPECT_THAT(support::Terminal::Row(screen, 25), HasSubstr("Connected on COM1 at 2400 Baud"));
    modem.reset();
    EXPECT_EQ(term.ExitCode(), "12\n");
}

}  // namespace
}  // namespace programs
