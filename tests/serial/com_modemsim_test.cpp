// The driver on an RFC 2217 line to the simulated modem over loopback: what
// a door sees of a real call.
#include <signal.h>

#include <string>
#include <thread>

#include "platform/dos/host_config.h"
#include "platform/testing/hooks.h"
#include "programs/program_fixture.h"
#include "serial/com_fixture.h"
#include "support/wait.h"

namespace {

// Waits (sleeping) until pred holds; false when it never does.
template <typename Pred>
bool WaitUntil(Pred pred) {
    return support::WaitUntil(pred, kLongWait, std::chrono::milliseconds(2));
}

class ComOnModemsim : public ::testing::Test {
protected:
    void TearDown() override {
        com_remove();
        ResetMachine();
        ForgetHostConfig();
    }

    // Starts the modem in a call and opens COM1 on it at 2400 8N1.
    void StartCall(const std::vector<std::string>& args) {
        modem.emplace(args);
        HostConfig host;
        host.SetComDevice(1, modem->Url());
        UseHostConfig(host);
        ResetMachine();
        ASSERT_EQ(com_install(1), kComInstalled);
        com_set_baud(2400);
        com_set_format(0, 1);
    }

    bool LogHas(const std::string& text) {
        return WaitUntil([&] { return modem->Log().find(text) != std::string::npos; });
    }

    static void Put(const std::string& text) {
        for (char ch : text) com_put(uint8_t(ch));
    }

    // What arrives until text has come (all of it, when it never does).
    static std::string TakeUntil(const std::string& text) {
        std::string got;
        WaitUntil([&] {
            while (!com_rx_empty()) got += char(com_get());
            return got.find(text) != std::string::npos;
        });
        return got;
    }

    static std::string Take(size_t count) {
        std::string got;
        WaitUntil([&] {
            while (!com_rx_empty()) got += char(com_get());
            return got.size() >= count;
        });
        return got;
    }

    programs::TempDir dir;
    std::optional<programs::ModemSim> modem;
};

TEST_F(ComOnModemsim, CallCarriesBytesBothWaysAndEndsWithTheCarrier) {
    const auto script = dir.Path() / "caller.scr";
    programs::WriteWholeFile(script,
                             "expect \"HELLO\\xFF\" 30\n"
                             "sendhex FF 41 FF 00 FF\n"
                             "expect BYE 30\n"
                             "hangup\n");
    StartCall({"--call", script.string()});
    EXPECT_TRUE(com_carrier()) << "the first modem state is known at install";
    EXPECT_TRUE(LogHas("line: 2400 bit/s"));

    Put("HELLO\xFF");
    EXPECT_EQ(Take(5), std::string("\xFF"
                                   "A\xFF\0\xFF",
                                   5));

    Put("BYE");
    EXPECT_TRUE(WaitUntil([] { return !com_carrier(); }));
    EXPECT_TRUE(LogHas("call: carrier off"));
}

TEST_F(ComOnModemsim, DtrReachesTheModemAndItsDropHangsUp) {
    StartCall({"--call-silent"});
    ASSERT_TRUE(com_carrier());
    EXPECT_TRUE(LogHas("line: 2400 bit/s"));
    EXPECT_EQ(modem->Log().find("line: DTR off"), std::string::npos)
        << "opening the line must not drop DTR";

    com_dtr_off();
    EXPECT_TRUE(LogHas("line: DTR off"));
    EXPECT_TRUE(WaitUntil([] { return !com_carrier(); }));
    EXPECT_NE(TakeUntil("NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);
    com_dtr_on();
    EXPECT_TRUE(LogHas("line: DTR on"));

    // Back in command mode the modem answers.
    Put("AT\r");
    EXPECT_NE(TakeUntil("OK\r\n").find("OK\r\n"), std::string::npos) << modem->Log();
}

TEST_F(ComOnModemsim, ServerThatGoesAwayIsALostCarrier) {
    StartCall({"--call-silent"});
    ASSERT_TRUE(com_carrier());
    modem->Raw().Signal(SIGTERM);
    EXPECT_TRUE(WaitUntil([] { return !com_carrier(); }));
    // Output to a line that is gone neither hangs nor crashes.
    Put(std::string(40, 'x'));
    EXPECT_FALSE(com_carrier());
}

}  // namespace
