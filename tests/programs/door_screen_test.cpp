// The door in a real 80x25 terminal (tmux): the SysOp's screen shows the status bars around
// the dialogue, and the local keyboard answers the pause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "programs/program_fixture.h"

using ::testing::HasSubstr;

namespace programs {
namespace {

// A tmux server of its own (its own socket) with one 80x25 window running a command.
class DoorTerminal {
public:
    // The command line is given to tmux in double quotes, so its "$?" is escaped from the shell
    // that starts tmux.
    DoorTerminal(const fs::path& dir, const std::string& command)
        : socket_("verdex-door-test-" + std::to_string(getpid())) {
        const std::string line = "cd '" + dir.string() + "' && " + command + "; echo \\$? > '" +
                                 (dir / "exit.code").string() + "'; sleep 600";
        ok_ = Run("new-session -d -s door -x 80 -y 25 \"" + line + "\"") == 0;
    }
    ~DoorTerminal() { Run("kill-server"); }
    bool Started() const { return ok_; }

    std::vector<std::string> Screen() {
        std::string out;
        if (FILE* p = popen(("tmux -L " + socket_ + " capture-pane -p -t door 2>/dev/null").c_str(),
                            "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        std::vector<std::string> rows;
        std::size_t start = 0;
        while (start < out.size()) {
            std::size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            rows.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        rows.resize(25);
        return rows;
    }
    // Waits (generously) until some row shows text; the screen as last seen.
    std::vector<std::string> WaitFor(const std::string& text) {
        std::vector<std::string> screen;
        for (int i = 0; i < 600; ++i) {
            screen = Screen();
            for (const std::string& row : screen)
                if (row.find(text) != std::string::npos) return screen;
            std::this_thread::sleep_for(100ms);
        }
        return screen;
    }
    void Keys(const std::string& keys) { Run("send-keys -t door -l '" + keys + "'"); }

private:
    int Run(const std::string& args) {
        return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
    bool ok_ = false;
};

TEST(DoorScreen, StatusBarsFrameTheDialogueAndTheLocalKeyAnswersThePause) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    TempDir scratch;
    WriteWholeFile(scratch.Path() / "caller.scr", "pause 120000\n");
    auto modem = std::make_unique<ModemSim>(
        std::vector<std::string>{"--call", (scratch.Path() / "caller.scr").string()},
        scratch.Path());
    Board board(modem->Url());
    DoorTerminal term(board.DoorDir(), "'" + BinPath("verdex") + "' 2400 60 2 1 1");
    ASSERT_TRUE(term.Started());

    auto screen = term.WaitFor("Press any Key to Continue");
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

    term.Keys(" ");
    screen = term.WaitFor("It only takes a minute.");
    EXPECT_THAT(screen[23], HasSubstr("Martin Keller #2"));  // still framed after scrolling

    modem.reset();  // the line goes dead under the caller
    for (int i = 0; i < 600 && !fs::exists(board.DoorDir() / "exit.code"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ReadWholeFile(board.DoorDir() / "exit.code"), "12\n")
        << board.ReadDoorFile("VERDEX.LOG");
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
}

}  // namespace
}  // namespace programs
