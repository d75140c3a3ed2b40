// The host serial device line. The modem lines of a device that has them are waited for in
// the kernel (TIOCMIWAIT) on a thread of their own, which reads them (TIOCMGET) after each
// change and otherwise sleeps; only a driver that refuses the wait is read every few
// milliseconds instead, and that is posted once as a line notice. A device that vanishes
// (read error, hang-up) turns every line off and stays so.
#include "platform/host/line_serial.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/host/fd_pump.h"
#include "platform/host/line_event_relay.h"
#include "platform/host/line_notices.h"
#include "platform/host/serial_rate.h"
#include "platform/host/unique_fd.h"

namespace {

// How often the modem lines are read where the driver cannot wait for a change.
constexpr int kFallbackPollMs = 10;

// The signal that makes a thread blocked in TIOCMIWAIT return: its handler does nothing, and
// it is installed without SA_RESTART, so the ioctl fails with EINTR.
int InterruptSignal() {
    static const int signal = [] {
        const int s = SIGRTMIN + 2;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(s, &action, nullptr);
        return s;
    }();
    return signal;
}

class KernelModemLines final : public ModemLineIo {
public:
    bool Get(int fd, int& bits) override { return ioctl(fd, TIOCMGET, &bits) == 0; }
    int Wait(int fd) override {
        return ioctl(fd, TIOCMIWAIT, TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_RNG) == 0 ? 0
                                                                                         : errno;
    }
    void Interrupt(std::thread& waiter) override {
        pthread_kill(waiter.native_handle(), InterruptSignal());
    }
};

class SerialDeviceLine final : public LineBackend {
public:
    SerialDeviceLine(UniqueFd fd, std::string path, std::shared_ptr<ModemLineIo> io)
        : fd_(fd.get()), path_(std::move(path)), io_(std::move(io)) {
        int bits = 0;
        hasModemLines_ = io_->Get(fd_, bits);
        pump_ = std::make_unique<FdPump>(
            std::move(fd), [this](const uint8_t* data, size_t size) { Received(data, size); },
            [this] { Lost(); });
        ReadModemLines();
        pump_->Start();
        if (hasModemLines_) {
            InterruptSignal();  // installed before the waiter can block
            watcher_ = std::thread([this] { Watch(); });
        }
    }

    ~SerialDeviceLine() override {
        if (watcher_.joinable()) {
            {
                std::lock_guard lock(watchMutex_);
                stop_ = true;
                watchDone_.notify_all();
            }
            // The interrupt may come before the waiter blocks: it is sent until it has ended.
            std::unique_lock lock(watchMutex_);
            while (!watcherEnded_) {
                lock.unlock();
                io_->Interrupt(watcher_);
                lock.lock();
                watchDone_.wait_for(lock, std::chrono::milliseconds(20),
                                    [&] { return watcherEnded_; });
            }
            lock.unlock();
            watcher_.join();
        }
        pump_.reset();
    }

    void Start(LineEvents* events) override {
        relay_.Start(events, [&] { return lines_; });
    }

    void Stop() override { relay_.Stop(); }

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
    void Received(const uint8_t* data, size_t size) { relay_.Receive(data, size); }

    // The watcher: reads the lines after every change the kernel reports, until the line is
    // closed or the device is gone.
    void Watch() {
        for (;;) {
            {
                std::lock_guard lock(watchMutex_);
                if (stop_ || lost_) break;
            }
            const int rc = io_->Wait(fd_);
            if (rc == 0 || rc == EINTR) {
                ReadModemLines();
                continue;
            }
            if (rc == EINVAL || rc == ENOTTY || rc == EOPNOTSUPP) {
                PostLineNotice("Line " + path_.substr(0, 40) +
                               ": no wait for modem lines, polling every " +
                               std::to_string(kFallbackPollMs) + " ms");
                PollEvery(kFallbackPollMs);
                break;
            }
            Lost();  // EIO and the like: the device has gone
            break;
        }
        std::lock_guard lock(watchMutex_);
        watcherEnded_ = true;
        watchDone_.notify_all();
    }

    // The fallback for a driver that cannot wait: a read every few milliseconds.
    void PollEvery(int ms) {
        std::unique_lock lock(watchMutex_);
        while (!stop_ && !lost_) {
            if (watchDone_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_; }))
                break;
            lock.unlock();
            ReadModemLines();
            lock.lock();
        }
    }

    void ReadModemLines() {
        if (lost_) return;
        ModemLines lines;
        int bits = 0;
        if (io_->Get(fd_, bits)) {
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
        relay_.ReportLines([&]() -> std::optional<ModemLines> {
            if (lines == lines_) return std::nullopt;
            lines_ = lines;
            return lines;
        });
    }

    int fd_;
    const std::string path_;
    std::shared_ptr<ModemLineIo> io_;
    bool hasModemLines_ = false;
    std::unique_ptr<FdPump> pump_;
    std::atomic<bool> lost_{false};
    LineEventRelay relay_;
    ModemLines lines_;  // under the relay's lock

    std::thread watcher_;
    std::mutex watchMutex_;
    std::condition_variable watchDone_;
    bool stop_ = false;
    bool watcherEnded_ = false;
};

}  // namespace

std::unique_ptr<LineBackend> OpenSerialDeviceLine(const std::string& path, std::string* error,
                                                  std::shared_ptr<ModemLineIo> io) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    termios t{};
    if (!isatty(fd.get()) || tcgetattr(fd.get(), &t) != 0) {
        if (error) *error = "not a serial device";
        return nullptr;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd.get(), TCSANOW, &t);
    // The caller is on line: DTR and RTS stay up as the board left them.
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd.get(), TIOCMBIS, &bits);
    if (!io) io = std::make_shared<KernelModemLines>();
    return std::make_unique<SerialDeviceLine>(std::move(fd), path, std::move(io));
}
