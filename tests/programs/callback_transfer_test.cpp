// The rules download after a callback validation: the door runs the shipped dsz adapter on
// the caller's line, and the caller's side of modemsim receives with lrzsz.
#include <gmock/gmock.h>

#include "programs/callback_fixture.h"

namespace {

using callback_bb::CallbackProgramTest;
using callback_bb::CalledBackChoosingZmodem;
using ::testing::HasSubstr;
using ::testing::Not;

class RulesTransferTest : public CallbackProgramTest {
protected:
    void PrepareDownload(const std::string& then) {
        Prepare("CONNECT 2400 script=back.scr delay=1000", CalledBackChoosingZmodem(then));
        Configure([](ConfigRecord& c) {
            c.RulesDownload = 1;
            c.RulesForced = 1;
        });
    }
};

TEST_F(RulesTransferTest, ZmodemDeliversTheRulesFileUnchanged) {
    // Every byte value, the ones Zmodem, Telnet and flow control treat specially among them.
    std::string rules;
    for (int i = 0; i < 24 * 1024; ++i) rules += static_cast<char>((i * 7 + i / 256) & 0xFF);
    PrepareDownload(
        "dir received\n"
        "run rz -b\n"
        "expect \"BBS Rules Successfully Transfered...\"\n");
    board->WriteDoorFile("BBSRULES.TXT", rules);

    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_THAT(Log(), HasSubstr("BBSRULES.TXT successfully downloaded..."));
    EXPECT_THAT(modem->Log(), HasSubstr("the program exited with 0"));
    const std::string received = programs::ReadWholeFile(work.Path() / "received/BBSRULES.TXT");
    EXPECT_EQ(received.size(), rules.size());
    EXPECT_TRUE(received == rules);
}

TEST_F(RulesTransferTest, MissingProgramIsReportedToTheCallerAndLogged) {
    PrepareDownload("expect \"An error occured on the BBS side... Transfer Aborted...\"\n");
    const programs::RunResult r = RunDoor("/usr/bin:/bin");  // no dsz anywhere
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_THAT(Log(), HasSubstr("DSZ Not found in your DOS Path..."));
    EXPECT_THAT(modem->Log(), Not(HasSubstr("failed")));
}

TEST_F(RulesTransferTest, MissingRulesFileIsReportedToTheCallerAndLogged) {
    PrepareDownload("expect \"An error occured on the BBS side... Transfer Aborted...\"\n");
    board->RemoveDoorFile("BBSRULES.TXT");
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_THAT(Log(), HasSubstr("BBSRULES.TXT not found. Transfer Aborted..."));
    EXPECT_THAT(Log(), Not(HasSubstr("DSZ")));
    EXPECT_THAT(modem->Log(), Not(HasSubstr("failed")));
}

}  // namespace
