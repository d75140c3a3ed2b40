// The serial device line, with a pseudo-terminal standing in for the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos/host_config.h"
#include "platform/host/line_serial.h"
#include "platform/host/serial_rate.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "platform/testing/hooks.h"
#include "support/line_recorder.h"

namespace {

using support::LineRecorder;

class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        slave_ = ptsname(master_);
    }
    ~Pty() { CloseMaster(); }
    const std::string& SlavePath() const { return slave_; }
    void Write(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads until count bytes have come (or the wait runs out).
    std::string Read(size_t count) {
        std::string out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20000) != 1) break;
            char buffer[256];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            out.append(buffer, size_t(got));
        }
        return out;
    }
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

const ModemLines kDirect{true, true, false, true};

TEST(SerialDeviceLine, CarriesBytesRawBothWays) {
    Pty pty;
    auto line = OpenSerialDeviceLine(pty.SlavePath());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    // Device without modem lines: a direct connection, carrier and CTS on.
    EXPECT_TRUE(events.WaitLines(kDirect));

    line->SetLineSettings({2400, 8, 'N', 1});
    const std::string out = std::string("AT\r\n\xFF", 5) + '\0' + "\x11\x13";
    for (char ch : out) line->SendByte(uint8_t(ch));
    EXPECT_EQ(pty.Read(out.size()), out);

    const std::string in = std::string("CONNECT\r\n\x03\x7F\xFF", 12);
    pty.Write(in);
    EXPECT_TRUE(events.WaitReceived(in));
    line->Stop();
}

TEST(SerialDeviceLine, VanishedDeviceReadsAsCarrierAndCtsOff) {
    Pty pty;
    auto line = OpenSerialDeviceLine(pty.SlavePath());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    ASSERT_TRUE(events.WaitLines(kDirect));
    pty.CloseMaster();
    EXPECT_TRUE(events.WaitLines(ModemLines{}));
    line->SendByte('x');  // no crash, no hang
    line->SetControlLines(false, false);
    line->Stop();
}

TEST(SerialDeviceLine, PathThatIsNoSerialDeviceCannotBeOpened) {
    std::string error;
    EXPECT_EQ(OpenSerialDeviceLine("/nonexistent/ttyS0", &error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(OpenSerialDeviceLine("/dev/null", &error), nullptr);
    EXPECT_EQ(error, "not a serial device");
}

// The chip opens its line from the host settings on first touch.
TEST(SerialDeviceLine, HostSettingPutsAChipAtThePort) {
    ResetMachine();
    Pty pty;
    HostConfig host;
    host.SetComDevice(2, pty.SlavePath());
    UseHostConfig(host);
    EXPECT_EQ(port_in(0x2F8 + uart8250::kMcr), 0x03);  // MCR as the board left it
    EXPECT_EQ(ComModemLines(2), kDirect);
    port_out(0x2F8, 'Z');
    EXPECT_EQ(pty.Read(1), "Z");
    ResetMachine();
    ForgetHostConfig();
}

// The divisor the driver programs is the device's rate, the ones outside the standard
// speed table too.
TEST(SerialDeviceLine, DeviceRunsAtExactlyTheProgrammedRate) {
    ResetMachine();
    Pty pty;
    HostConfig host;
    host.SetComDevice(2, pty.SlavePath());
    UseHostConfig(host);
    const int device = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(device, 0);
    struct Case {
        uint16_t divisor;
        uint32_t rate;
    };
    for (const Case& c : {Case{8, 14400}, Case{16, 7200}, Case{48, 2400}, Case{1, 115200}}) {
        using namespace uart8250;
        port_out(0x2F8 + kLcr, kLcrDlab | kLcrWord8);
        port_out(0x2F8 + kDll, uint8_t(c.divisor));
        port_out(0x2F8 + kDlm, uint8_t(c.divisor >> 8));
        port_out(0x2F8 + kLcr, kLcrWord8);
        EXPECT_EQ(DeviceRate(device), c.rate) << "divisor " << c.divisor;
    }
    close(device);
    ResetMachine();
    ForgetHostConfig();
}

}  // namespace
