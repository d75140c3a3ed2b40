// The callback in a real 80x25 terminal (tmux): the dialing screen while the door dials, and
// the rules transfer run from the door's screen.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

#include "programs/callback_fixture.h"

namespace {

using callback_bb::CallbackProgramTest;
using ::testing::HasSubstr;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A private tmux server with one 80x25 window running a command in a directory.
class Terminal {
public:
    Terminal(const fs::path& dir, const std::string& command, const fs::path& codeFile)
        : socket_("verdex-callback-" + std::to_string(getpid())) {
        const std::string line = "cd '" + dir.string() + "' && " + command + "; echo \\$? > '" +
                                 codeFile.string() + "'; sleep 600";
        ok_ = Tmux("new-session -d -s door -x 80 -y 25 \"" + line + "\"") == 0;
    }
    ~Terminal() { Tmux("kill-server"); }
    bool Started() const { return ok_; }

    std::string Screen() const {
        std::string out;
        if (FILE* p = popen(("tmux -L " + socket_ + " capture-pane -p -t door 2>/dev/null").c_str(),
                            "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    // Waits (generously) until the screen shows text; the screen as last seen.
    std::string WaitFor(const std::string& text) const {
        std::string screen;
        for (int i = 0; i < 1800; ++i) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        }
        return screen;
    }

private:
    int Tmux(const std::string& args) const {
        return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
    bool ok_ = false;
};

TEST_F(CallbackProgramTest, DialingScreenAndTheTransferInATerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    Prepare("CONNECT 2400 script=back.scr delay=4000",
            callback_bb::CalledBackChoosingZmodem("dir received\n"
                                                  "run rz -b\n"
                                                  "expect \"BBS Rules Successfully\"\n"));
    Configure([](ConfigRecord& c) {
        c.RulesDownload = 1;
        c.RulesForced = 1;
    });
    const fs::path codeFile = work.Path() / "exit.code";
    const std::string bin = fs::path(programs::BinPath("verdex")).parent_path().string();
    Terminal term(board->DoorDir(), "PATH='" + bin + "':\\$PATH '" + bin + "/verdex' 2400 60 2 1 1",
                  codeFile);
    ASSERT_TRUE(term.Started());

    const std::string dialing = term.WaitFor("Modem Result = ATDT555-1212");
    EXPECT_THAT(dialing, HasSubstr("Current Activity"));
    EXPECT_THAT(dialing, HasSubstr("Preparing Modem For Dial Sequence... Attempt #1 of 5"));
    EXPECT_THAT(dialing, HasSubstr("[F1]=Recycle Modem"));
    EXPECT_THAT(dialing, HasSubstr("Dialing Attempt 1 of 5"));

    for (int i = 0; i < 1800 && !fs::exists(codeFile); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(programs::ReadWholeFile(codeFile), "0\n") << Log() << modem->Log();
    // The transfer ran with the terminal handed over to it, and the door's screen came back.
    const std::string after = term.Screen();
    EXPECT_THAT(after, HasSubstr("BBS Rules Successfully Transfered..."));
    EXPECT_THAT(after, HasSubstr("Returning you to The Callback Corner"));
    EXPECT_THAT(Log(), HasSubstr("BBSRULES.TXT successfully downloaded..."));
}

}  // namespace
