// The serial device line, with a pseudo-terminal standing in for the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/host_config.h"
#include "platform/host/line_notices.h"
#include "platform/host/line_serial.h"
#include "platform/host/serial_rate.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "platform/testing/hooks.h"
#include "support/line_recorder.h"

namespace {

using support::LineRecorder;

// A pseudo-terminal pair: the test reads and writes the master end as the far side, while the line
// under test opens the slave by its path.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave cannot be opened until grantpt and unlockpt have succeeded on the master.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        // ptsname returns a buffer that a later call may overwrite, so the path is copied into a
        // string.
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
            // The 20 seconds apply to each piece, not to the whole read. A short result is
            // returned as it is, and the caller's comparison then fails.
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
        // Makes a second call harmless: a test may close the master early, and the destructor
        // calls this again.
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
    // Unlike the first path, /dev/null exists and can be opened, but it is not a terminal, so the
    // error is the line's own text.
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
    // This read is the first touch, so it opens the pseudo-terminal.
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
    // A second descriptor on the same slave. Terminal settings belong to the device, not to a
    // descriptor, so it shows the rate the chip has set through its own.
    const int device = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(device, 0);
    struct Case {
        uint16_t divisor;
        uint32_t rate;
    };
    // The rate is 115200 / divisor: 8 gives 14400 and 48 gives 2400.
    for (const Case& c : {Case{8, 14400}, Case{16, 7200}, Case{48, 2400}, Case{1, 115200}}) {
        using namespace uart8250;
        // The divisor bytes are reachable only while DLAB is set; clearing it afterwards gives the
        // two addresses back to data and IER.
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

// A standard rate is set as the standard speed, so the host's tools read it back as it is.
TEST(SerialDeviceLine, StandardRateIsTheStandardSpeed) {
    Pty pty;
    auto line = OpenSerialDeviceLine(pty.SlavePath());
    ASSERT_NE(line, nullptr);
    for (const uint32_t rate : {9600u, 2400u, 14400u}) {
        line->SetLineSettings({rate, 8, 'N', 1});
        const std::string command = "stty -F " + pty.SlavePath() + " 2>&1";
        FILE* stty = popen(command.c_str(), "r");
        ASSERT_NE(stty, nullptr);
        std::string out;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, stty)) out += buffer;
        pclose(stty);
        // 14400 is no standard speed: stty cannot name it, the device still runs at it.
        if (rate != 14400) {
            EXPECT_NE(out.find("speed " + std::to_string(rate) + " baud"), std::string::npos)
                << out;
        }
        const int device = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(device, 0);
        EXPECT_EQ(DeviceRate(device), rate);
        close(device);
    }
}

// A device with modem lines, played in-process: the lines it has, how often they were read,
// and a wait that returns when they change or it is interrupted (or refuses, as a driver
// without the wait does).
class FakeModemLines : public ModemLineIo {
public:
    explicit FakeModemLines(bool canWait) : canWait_(canWait) {}
    bool Get(int, int& bits) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        bits = bits_;
        return true;
    }
    int Wait(int) override {
        if (!canWait_) return EINVAL;
        std::unique_lock lock(mutex_);
        const int seen = changes_;
        changed_.wait(lock, [&] { return changes_ != seen || interrupted_; });
        if (interrupted_) {
            interrupted_ = false;
            return EINTR;
        }
        return 0;
    }
    void Interrupt(std::thread&) override {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
    }
    void Set(int bits) {
        std::lock_guard lock(mutex_);
        bits_ = bits;
        ++changes_;
        changed_.notify_all();
    }
    int Reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    const bool canWait_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int bits_ = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR;
    int changes_ = 0;
    int reads_ = 0;
    bool interrupted_ = false;
};

// The modem lines of a device are read when the kernel says they changed, not on a clock:
// a quiet line is not read again at all.
TEST(SerialDeviceLine, ModemLinesAreWaitedForNotPolled) {
    Pty pty;
    auto io = std::make_shared<FakeModemLines>(true);
    TakeLineNotices();
    auto line = OpenSerialDeviceLine(pty.SlavePath(), nullptr, io);
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    EXPECT_TRUE(events.WaitLines({true, true, false, true}));
    const int readsBefore = io->Reads();
    // A poll of the lines every 10 ms would read them some 30 times in this window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(io->Reads(), readsBefore);
    io->Set(TIOCM_CTS | TIOCM_DSR);  // the carrier drops
    EXPECT_TRUE(events.WaitLines({true, true, false, false}));
    EXPECT_LE(io->Reads(), readsBefore + 2);
    EXPECT_TRUE(TakeLineNotices().empty());
    line->Stop();
    line.reset();  // the waiter is interrupted and ends
}

// A driver that cannot wait for modem-line changes is read every few milliseconds instead,
// and says so once.
TEST(SerialDeviceLine, DriverWithoutTheWaitIsPolledAndSaysSoOnce) {
    Pty pty;
    auto io = std::make_shared<FakeModemLines>(false);
    TakeLineNotices();
    auto line = OpenSerialDeviceLine(pty.SlavePath(), nullptr, io);
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    io->Set(TIOCM_CTS | TIOCM_DSR);
    EXPECT_TRUE(events.WaitLines({true, true, false, false}));
    io->Set(TIOCM_CAR | TIOCM_CTS | TIOCM_DSR);
    EXPECT_TRUE(events.WaitLines({true, true, false, true}));
    const std::vector<std::string> notices = TakeLineNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("polling every 10 ms"), std::string::npos) << notices[0];
    line->Stop();
}

}  // namespace
