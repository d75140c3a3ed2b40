// The door's opening of its port: each install result on the screen and in the door's state.
#include "door/com_port_init.h"

#include <string>

#include "platform/dos/exit.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "serial/com_fixture.h"

namespace {

constexpr uint16_t kLcr = kCom1 + uart8250::kLcr;

using ComDriver = ComFixture;

TEST_F(ComDriver, PortInitReportsEachInstallResult) {
    struct Case {
        int port;
        bool preinstalled;
        int exitCode;  // -1: returns
        const char* text;
    };
    const Case cases[] = {
        {0, false, 22, "Invalid port number: 0\r\n"},
        {9, false, 22, "Invalid port number: 9\r\n"},
        {2, false, 23, "No hardware for port 2\r\n"},
        {1, true, -1, "Driver already installed\r\n"},
        {1, false, -1, ""},
    };
    for (const Case& c : cases) {
        RemoveComChip(2);
        if (c.preinstalled) Install(38400);
        std::string screen;
        SetTranscriptCapture(&screen);
        uint16_t result = 99;
        const int code = RunProgram([&] { result = ComPortInit(c.port, 2400); });
        SetTranscriptCapture(nullptr);
        EXPECT_EQ(screen, c.text) << c.port;
        if (c.exitCode >= 0) {
            EXPECT_EQ(code, c.exitCode) << c.port;
            EXPECT_FALSE(ComPort().open);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(result, c.preinstalled ? kComAlreadyInstalled : kComInstalled);
            // An installed driver keeps its speed; a new one gets 2400 8N1.
            EXPECT_EQ(ReadDivisor(kCom1), c.preinstalled ? 3 : 48);
            EXPECT_EQ(ReadReg(kLcr), 0x03);
        }
        com_remove();
    }
}

// The door's form takes port and baud from its state and keeps the install result there
// before the run ends, so the exit handler can report it.
TEST_F(ComDriver, PortInitFromTheDoorStateKeepsTheResult) {
    struct Case {
        uint16_t port;
        int exitCode;
        uint16_t result;
    };
    const Case cases[] = {{5, 22, kComInvalidPort}, {2, 23, kComNoUart}, {1, 0, kComInstalled}};
    for (const Case& c : cases) {
        RemoveComChip(2);
        ResetDoorState();
        Door().ComPortNumber = c.port;
        Door().Baud = 9600;
        Door().ComResult = 99;
        std::string screen;
        SetTranscriptCapture(&screen);
        EXPECT_EQ(RunProgram([] { ComPortInit(); }), c.exitCode) << c.port;
        SetTranscriptCapture(nullptr);
        EXPECT_EQ(Door().ComResult, c.result) << c.port;
        if (c.result == kComInstalled) {
            EXPECT_EQ(ReadDivisor(kCom1), 12);
        }
        com_remove();
    }
    ResetDoorState();
}

}  // namespace
