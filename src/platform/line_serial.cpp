// The host serial device line. The modem lines are read every few
// milliseconds on the device's pump thread; a device that vanishes (read
// error, hang-up) turns every line off and stays so.
#include "platform/line_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/fd_pump.h"

namespace {

// Turns an open terminal device into a line backend: the factory at the end puts the descriptor in
// raw mode and hands it to an object whose pump calls back with received bytes, a lost device and
// a periodic tick. Those callbacks reach the listener under one mutex, which also guards the last
// reported modem state. Bytes to send go through the pump, while control lines and line settings
// act on the descriptor directly.
constexpr int kModemPollMs = 5;

// Picks the highest listed rate not above the request, so the table must stay in ascending order:
// 14400 gives B9600. Below 50 the result is B50, above 230400 it is B230400.
speed_t SpeedFor(uint32_t baud) {
    static constexpr std::array<std::pair<uint32_t, speed_t>, 18> kSpeeds = {{
        {50, B50},
        {75, B75},
        {110, B110},
        {134, B134},
        {150, B150},
        {200, B200},
        {300, B300},
        {600, B600},
        {1200, B1200},
        {1800, B1800},
        {2400, B2400},
        {4800, B4800},
        {9600, B9600},
        {19200, B19200},
        {38400, B38400},
        {57600, B57600},
        {115200, B115200},
        {230400, B230400},
    }};
    speed_t best = B50;
    for (const auto& [rate, speed] : kSpeeds) {
        if (rate <= baud) best = speed;
    }
    return best;
}

class SerialDeviceLine final : public LineBackend {
public:
    explicit SerialDeviceLine(int fd) : fd_(fd) {
        pump_ = std::make_unique<FdPump>(
            fd, [this](const uint8_t* data, size_t size) { Received(data, size); },
            [this] { Lost(); }, [this] { PollModemLines(); }, kModemPollMs);
        // Polled before the pump starts, so lines_ holds the device's real state and lost_ is not
        // yet shared with another thread.
        PollModemLines();
        pump_->Start();
    }

    // The mutex and the state the callbacks use are declared after pump_ and would be destroyed
    // before it, so the pump goes first by hand.
    ~SerialDeviceLine() override { pump_.reset(); }

    // Report passes on changes only, so a new listener gets the current state here. The listener
    // must not be null, and it is called with the mutex held, so it must not call Start or Stop
    // from a callback.
    void Start(LineEvents* events) override {
        std::lock_guard eventsLock(eventsMutex_);
        events_ = events;
        events_->OnModemLines(lines_);
    }

    // Waits for a callback in progress; once this returns, the old listener is not called again.
    void Stop() override {
        std::lock_guard eventsLock(eventsMutex_);
        events_ = nullptr;
    }

    void SendByte(uint8_t byte) override { pump_->Write(std::string(1, char(byte))); }

    void SetControlLines(bool dtr, bool rts) override {
        if (pump_->Closed()) return;
        int dtrBit = TIOCM_DTR;
        int rtsBit = TIOCM_RTS;
        ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &dtrBit);
        ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &rtsBit);
    }

    void SetLineSettings(const LineSettings& s) override {
        if (pump_->Closed()) return;
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return;
        cfsetspeed(&t, SpeedFor(s.baud));
        // Parity, size and stop bits are cleared first because the lines below only set bits; the
        // raw mode chosen at opening is kept.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
        t.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
        if (s.parity != 'N') t.c_cflag |= PARENB;
        if (s.parity == 'O' || s.parity == 'M') t.c_cflag |= PARODD;
        // With CMSPAR the parity bit is constant: PARODD set makes it mark, clear makes it space.
        if (s.parity == 'M' || s.parity == 'S') t.c_cflag |= CMSPAR;
        if (s.stopBits == 2) t.c_cflag |= CSTOPB;
        tcsetattr(fd_, TCSANOW, &t);
    }

private:
    void Received(const uint8_t* data, size_t size) {
        std::lock_guard eventsLock(eventsMutex_);
        if (events_) events_->OnReceive(data, size);
    }

    void PollModemLines() {
        // Without this, a failing ioctl on a vanished device would take the branch below and
        // report carrier on again.
        if (lost_) return;
        ModemLines lines;
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) == 0) {
            lines = {bool(bits & TIOCM_CTS), bool(bits & TIOCM_DSR), bool(bits & TIOCM_RI),
                     bool(bits & TIOCM_CAR)};
        } else {
            lines = {true, true, false, true};  // no modem lines: a direct connection
        }
        Report(lines);
    }

    void Lost() {
        lost_ = true;
        Report(ModemLines{});
    }

    void Report(ModemLines lines) {
        std::lock_guard eventsLock(eventsMutex_);
        if (lines == lines_) return;
        lines_ = lines;
        if (events_) events_->OnModemLines(lines);
    }

    int fd_;
    std::unique_ptr<FdPump> pump_;
    bool lost_ = false;  // pump thread only
    std::mutex eventsMutex_;
    LineEvents* events_ = nullptr;
    ModemLines lines_;
};

}  // namespace

std::unique_ptr<LineBackend> OpenSerialDeviceLine(const std::string& path, std::string* error) {
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        if (error) *error = "not a serial device";
        close(fd);
        return nullptr;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With CRTSCTS off, RTS follows SetControlLines and not the driver's flow control.
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    // The caller is on line: DTR and RTS stay up as the board left them.
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &bits);
    return std::make_unique<SerialDeviceLine>(fd);
}
