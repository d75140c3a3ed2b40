// The rules download after a callback validation: the door runs the shipped dsz adapter on
// the caller's line, and the caller's side of modemsim receives with lrzsz.
#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <memory>

#include "programs/callback_fixture.h"

namespace {

using callback_bb::CallbackProgramTest;
using callback_bb::CalledBackChoosingZmodem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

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

// The transfer is tied to the line: whatever ends the line under it ends the run as a lost
// carrier, soon. The caller's side hangs up, or the port server dies, or the door is told to
// end, while the rules are on their way; the transfer is long enough to be under way then.
class TransferCutOff : public RulesTransferTest {
protected:
    void Start(const std::string& aside) {
        std::string rules;
        for (int i = 0; i < 400 * 1024; ++i) rules += static_cast<char>((i * 13) & 0xFF);
        PrepareDownload("dir received\n" + aside + "run rz -b\n");
        board->WriteDoorFile("BBSRULES.TXT", rules);
        door = StartDoor();
        door->CloseInput();
    }
    // Waits for the door's end from the fault on; a loose bound, well above the 5 s grace.
    programs::RunResult EndAfterFault() {
        const auto fault = std::chrono::steady_clock::now();
        programs::RunResult r = door->Wait(120s);
        EXPECT_LT(std::chrono::steady_clock::now() - fault, 30s) << r.out;
        return r;
    }
    std::unique_ptr<programs::Process> door;
};

TEST_F(TransferCutOff, CallerHangingUpEndsTheRunAsALostCarrier) {
    Start("later 4000 hangup\n");
    ASSERT_TRUE(WaitForModemLog("hang up")) << modem->Log();
    const programs::RunResult r = EndAfterFault();
    EXPECT_EQ(r.exitCode, 12) << r.out << modem->Log();
    EXPECT_THAT(Log(), HasSubstr("DSZ stopped: the carrier was lost during the transfer"));
    EXPECT_THAT(Log(), Not(HasSubstr("returned an error other than 0")));
}

TEST_F(TransferCutOff, PortServerKilledEndsTheRunAsALostCarrier) {
    Start("later 4000 log \"the port server dies now\"\n");
    ASSERT_TRUE(WaitForModemLog("the port server dies now")) << modem->Log();
    modem->Raw().Signal(SIGKILL);
    const programs::RunResult r = EndAfterFault();
    EXPECT_EQ(r.exitCode, 12) << r.out;
    EXPECT_THAT(Log(), HasSubstr("DSZ stopped: the line went away during the transfer"));
    EXPECT_THAT(Log(), HasSubstr(" lost - reopening every second"));
}

TEST_F(TransferCutOff, TerminationSignalEndsTheRunAsALostCarrier) {
    Start("later 4000 log \"the door is told to end now\"\n");
    ASSERT_TRUE(WaitForModemLog("the door is told to end now")) << modem->Log();
    door->Signal(SIGTERM);
    const programs::RunResult r = EndAfterFault();
    EXPECT_EQ(r.exitCode, 12) << r.out << modem->Log();
    EXPECT_THAT(Log(), HasSubstr("DSZ stopped: the door was told to end"));
    EXPECT_THAT(Log(), HasSubstr("Dropped Carrier on Verdex..."));
}

// CTS held low for 5 s in the middle of the transfer: nothing but what was already on its
// way crosses the line then (the transmit window, 16 bytes, and what the notice of the change
// overtook), and the transfer completes once CTS is back. At 19200 bit/s the window would
// have carried some 9600 bytes.
TEST_F(RulesTransferTest, CtsLowWindowHoldsTheTransfer) {
    std::string rules;
    for (int i = 0; i < 48 * 1024; ++i) rules += static_cast<char>((i * 5 + i / 512) & 0xFF);
    PrepareDownload(
        "dir received\n"
        "later 3000 cts off\n"
        "later 8000 cts on\n"
        "run rz -b\n"
        "expect \"BBS Rules Successfully Transfered...\"\n");
    board->WriteDoorFile("BBSRULES.TXT", rules);
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const std::string log = modem->Log();
    const std::string marker = "CTS on (";
    const size_t at = log.find(marker);
    ASSERT_NE(at, std::string::npos) << log;
    const int bytes = std::stoi(log.substr(at + marker.size()));
    RecordProperty("bytes_while_cts_low", bytes);
    EXPECT_LE(bytes, 64) << log;
    EXPECT_THAT(log, HasSubstr("the program exited with 0"));
    EXPECT_TRUE(programs::ReadWholeFile(work.Path() / "received/BBSRULES.TXT") == rules);
}

}  // namespace
