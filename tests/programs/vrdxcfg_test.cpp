// The setup utility as the SysOp runs it: headless with keys on standard input, and in a real
// terminal (tmux) where it draws the screen with curses and reads keys from the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "program_fixture.h"
#include "support/terminal.h"

namespace {

using namespace programs;

std::string Bytes(const ConfigRecord& c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

TEST(Vrdxcfg, HeadlessRunCreatesEditsAndSavesTheRecord) {
    TempDir dir;
    // "b" raises the dial attempts; the end of the keys reads as ESC, which saves and ends.
    RunResult r = RunProgramToEnd({BinPath("vrdxcfg")}, dir.Path(), "b");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Make Changes - (A-Z), [ESC]=Quit [?]"), std::string::npos) << r.out;
    ConfigRecord expected = DefaultConfig();
    expected.DialAttempts = 6;
    EXPECT_EQ(ReadWholeFile(dir.Path() / "VRDX100.DAT"), Bytes(expected));
}

TEST(Vrdxcfg, HeadlessRunReportsAShortFileAndLeavesIt) {
    TempDir dir;
    const std::string short598 = Bytes(DefaultConfig()).substr(0, 598);
    WriteWholeFile(dir.Path() / "VRDX100.DAT", short598);
    RunResult r = RunProgramToEnd({BinPath("vrdxcfg")}, dir.Path(), "b");
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_NE(r.out.find("Runtime error 100"), std::string::npos) << r.out;
    EXPECT_EQ(ReadWholeFile(dir.Path() / "VRDX100.DAT"), short598);
}

// vrdxcfg in an 80x25 window of a terminal of its own, in dir.
class TmuxSession : public support::Terminal {
public:
    explicit TmuxSession(const fs::path& dir)
        : support::Terminal(dir, "'" + BinPath("vrdxcfg") + "'") {}
    std::string WaitFor(std::string_view text) const { return Expect(text); }
};

TEST(Vrdxcfg, EditsAndSavesInARealTerminal) {
    if (!support::HaveTmux()) GTEST_SKIP() << "tmux is missing";
    TempDir dir;
    TmuxSession tmux(dir.Path());
    ASSERT_TRUE(tmux.Started());

    std::string screen = tmux.WaitFor("Make Changes - (A-Z), [ESC]=Quit [?]");
    EXPECT_EQ(TmuxSession::Row(screen, 1),
              "          Verdex v1.00S - \"Remote Validation Manager\" - Setup Utility");
    EXPECT_EQ(TmuxSession::Row(screen, 3),
              "[A] Validation Key Menu                [B] Dial Attempts      : 05");
    EXPECT_EQ(TmuxSession::Row(screen, 21),
              "[Y] Log Level to Use   : 03 - Complete Logging [DEBUG]");

    // Main-menu items, each waited for before the next key.
    tmux.Keys("b");
    tmux.WaitFor("[B] Dial Attempts      : 06");
    tmux.Keys("g");
    tmux.WaitFor("[G] Rules are DL'able  : Forced!");

    // The nuisance menu: tracking on, then back with ESC.
    tmux.Keys("z");
    tmux.WaitFor("Nuisance Caller Configuration Menu");
    tmux.Keys("t");
    screen = tmux.WaitFor("[T]rack Nuisance Calls/Numbers     : Yes");
    EXPECT_EQ(TmuxSession::Row(screen, 13),
              "                   [N]umber of Nuisance calls allowed : 2");
    tmux.Keys("Escape");
    tmux.WaitFor("Make Changes");

    // A text item through the field editor: cursor keys, Delete, Insert and typing.
    tmux.Keys("x");
    tmux.WaitFor("Verdex Logfile? : ");
    tmux.Keys("Home Delete Delete Delete Delete Delete Delete Insert");
    tmux.Keys("n i g h t");
    tmux.Keys("Enter");
    screen = tmux.WaitFor("[X] Verdex Logfile     : NIGHT.LOG");

    // The modem menu: a lower-case string goes in as capitals.
    tmux.Keys("o");
    tmux.WaitFor("Modem Configuration Menu");
    tmux.Keys("d");
    tmux.WaitFor("Modem Dial String [Eg:ATDT] : ");
    tmux.Keys("BSpace BSpace BSpace BSpace a t d p Enter");
    tmux.WaitFor("[M]odem Recycle/Timeout");
    tmux.Keys("Escape");
    tmux.WaitFor("Make Changes");

    tmux.Keys("Escape");
    EXPECT_EQ(tmux.ExitCode(), "0\n");

    ConfigRecord expected = DefaultConfig();
    expected.DialAttempts = 6;
    expected.RulesDownload = 1;
    expected.RulesForced = 1;
    expected.TrackNuisance = 1;
    expected.LogFile = "NIGHT.LOG";
    expected.DialString = "ATDP";
    const std::string saved = ReadWholeFile(dir.Path() / "VRDX100.DAT");
    ASSERT_EQ(saved.size(), 599u);
    const std::string want = Bytes(expected);
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(saved[i])),
                  static_cast<int>(static_cast<uint8_t>(want[i])))
            << "offset " << i;
}

// The shell in the window must record the program's own status, not the one of the command
// that started tmux.
TEST(Vrdxcfg, AShortFileInARealTerminalEndsWithItsErrorNumber) {
    if (!support::HaveTmux()) GTEST_SKIP() << "tmux is missing";
    TempDir dir;
    const std::string short598 = Bytes(DefaultConfig()).substr(0, 598);
    WriteWholeFile(dir.Path() / "VRDX100.DAT", short598);
    TmuxSession tmux(dir.Path());
    ASSERT_TRUE(tmux.Started());
    EXPECT_EQ(tmux.ExitCode(), "100\n");
    EXPECT_EQ(ReadWholeFile(dir.Path() / "VRDX100.DAT"), short598);
}

}  // namespace
