// The callback in a real 80x25 terminal (tmux): the dialing screen while the door dials, and
// the rules transfer run from the door's screen.
#include <gmock/gmock.h>

#include "programs/callback_fixture.h"
#include "support/terminal.h"

namespace {

using callback_bb::CallbackProgramTest;
using ::testing::HasSubstr;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(CallbackProgramTest, DialingScreenAndTheTransferInATerminal) {
    if (!support::HaveTmux()) GTEST_SKIP() << "tmux is missing";
    Prepare("CONNECT 2400 script=back.scr delay=4000",
            callback_bb::CalledBackChoosingZmodem("dir received\n"
                                                  "run rz -b\n"
                                                  "expect \"BBS Rules Successfully\"\n"));
    Configure([](ConfigRecord& c) {
        c.RulesDownload = 1;
        c.RulesForced = 1;
    });
    const std::string bin = fs::path(programs::BinPath("verdex")).parent_path().string();
    support::Terminal term(board->DoorDir(),
                           "PATH='" + bin + "':$PATH '" + bin + "/verdex' 19200 60 2 1 1");
    ASSERT_TRUE(term.Started());

    const std::string dialing = term.Expect("Modem Result = ATDT555-1212");
    EXPECT_THAT(dialing, HasSubstr("Current Activity"));
    EXPECT_THAT(dialing, HasSubstr("Preparing Modem For Dial Sequence... Attempt #1 of 5"));
    EXPECT_THAT(dialing, HasSubstr("[F1]=Recycle Modem"));
    EXPECT_THAT(dialing, HasSubstr("Dialing Attempt 1 of 5"));

    EXPECT_EQ(term.ExitCode(std::chrono::minutes(3)), "0\n") << Log() << modem->Log();
    // The transfer ran with the terminal handed over to it, and the door's screen came back.
    const std::string after = term.Capture();
    EXPECT_THAT(after, HasSubstr("BBS Rules Successfully Transfered..."));
    EXPECT_THAT(after, HasSubstr("Returning you to The Callback Corner"));
    EXPECT_THAT(Log(), HasSubstr("BBSRULES.TXT successfully downloaded..."));
}

}  // namespace
