// The host serial device line. The modem lines of a device that has them are
// read every few milliseconds on the device's pump thread; a device that
// vanishes (read error, hang-up) turns every line off and stays so.
#include "platform/host/line_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/host/fd_pump.h"
#include "platform/host/serial_rate.h"

namespace {

// How often the modem lines of a device that has them are read: the kernel reports no
// change of DCD or CTS through poll(), and a carrier that drops is noticed this late at most.
constexpr int kModemPollMs = 10;

// A device without modem lines (a pseudo-terminal) answers TIOCMGET with an error: there is
// nothing to poll, ever.
bool HasModemLines(int fd) {
    int bits = 0;
    return ioctl(fd, TIOCMGET, &bits) == 0;
}

class SerialDeviceLine final : public LineBackend {
public:
    explicit SerialDeviceLine(int fd) : fd_(fd) {
        std::function<void()> tick;
        if (HasModemLines(fd)) tick = [this] { PollModemLines(); };
        pump_ = std::make_unique<FdPump>(
            fd, [this](const uint8_t* data, size_t size) { Received(data, size); },
            [this] { Lost(); }, std::move(tick), tick ? kModemPollMs : -1);
        PollModemLines();
        pump_->Start();
    }

    ~SerialDeviceLine() override { pump_.reset(); }

    void Start(LineEvents* events) override {
        std::lock_guard eventsLock(eventsMutex_);
        events_ = events;
        events_->OnModemLines(lines_);
    }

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
        SetDeviceFrame(fd_, s);
    }

private:
    void Received(const uint8_t* data, size_t size) {
        std::lock_guard eventsLock(eventsMutex_);
        if (events_) events_->OnReceive(data, size);
    }

    void PollModemLines() {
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
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    // The caller is on line: DTR and RTS stay up as the board left them.
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &bits);
    return std::make_unique<SerialDeviceLine>(fd);
}
