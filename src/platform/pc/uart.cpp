// The 8250/16450 model: registers, the four interrupt identities, and a
// transmitter and receiver that keep the programmed bit rate.
//
// Transmit timing: a written byte holds THR for one character time (10 bits)
// while it goes out, and THRE comes back when it has left, so the driver's
// ring drains at the line's rate. A byte written in answer to that THRE is
// framed right behind the one before it, so the time the handler takes to
// answer, or a late wake-up of the chip's thread, does not stretch the output.
// Received bytes are handed to RBR no faster than one a character time, and
// never over an unread one: the line is a queue, so no byte is lost to a slow
// handler. The queue has a bound (kReceiveQueueLimit): past it the line's bytes
// are dropped and LSR shows an overrun.
#include "platform/pc/uart.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dos/host_config.h"
#include "platform/host/line_rfc2217.h"
#include "platform/host/line_serial.h"
#include "platform/host/wake.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart_registers.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::array<ComPortAddress, 4> kComAddresses = {{
    {0x3F8, 4, 0x0C},
    {0x2F8, 3, 0x0B},
    {0x3E8, 4, 0x0C},
    {0x2E8, 3, 0x0B},
}};

// Register offsets and bits.
using namespace uart8250;

Clock::duration CharacterTime(uint16_t divisor) {
    const int64_t d = divisor ? divisor : 0x10000;
    return std::chrono::nanoseconds(d * 10'000'000'000LL / 115200);
}

class Uart final : public IoDevice, public LineEvents {
public:
    Uart(int com, std::shared_ptr<LineBackend> line)
        : com_(com), address_(kComAddresses[com - 1]), line_(std::move(line)) {}

    ~Uart() override {
        MapIoPorts(address_.base, 8, nullptr);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        line_->Stop();
        SetIrqLine(address_.irq, com_, false);
    }

    void Start() {
        line_->Start(this);
        thread_ = std::thread([this] { Run(); });
        MapIoPorts(address_.base, kRegisterCount, this);
    }

    uint8_t In(uint16_t port) override {
        std::lock_guard lock(mutex_);
        uint8_t value = 0xFF;
        switch (port - address_.base) {
            case kRbr:
                if (lcr_ & kLcrDlab) {
                    value = divisor_ & 0xFF;
                } else {
                    value = rbr_;
                    lsr_ &= ~kLsrDataReady;
                    wake_.notify_all();
                    drained_.notify_all();
                }
                break;
            case kIer:
                value = (lcr_ & kLcrDlab) ? divisor_ >> 8 : ier_;
                break;
            case kIir:
                value = Identity();
                if (value == kIirTransmit) threPending_ = false;  // reading IIR acknowledges THRE
                break;
            case kLcr:
                value = lcr_;
                break;
            case kMcr:
                value = mcr_;
                break;
            case kLsr:
                value = lsr_;
                lsr_ &= ~kLsrErrors;
                break;
            case kMsr:
                value = msr_;
                msr_ &= ~kMsrDeltas;
                break;
            case kScratch:
                value = scratch_;
                break;
        }
        UpdateIrq();
        return value;
    }

    void Out(uint16_t port, uint8_t value) override {
        std::lock_guard lock(mutex_);
        switch (port - address_.base) {
            case kThr:
                if (lcr_ & kLcrDlab) {
                    divisor_ = (divisor_ & 0xFF00) | value;
                    divisorWritten_ = true;
                } else {
                    WriteThr(value);
                }
                break;
            case kIer:
                if (lcr_ & kLcrDlab) {
                    divisor_ = (divisor_ & 0x00FF) | (value << 8);
                    divisorWritten_ = true;
                } else {
                    // Enabling the transmit interrupt while THR is empty raises it at once.
                    if ((value & kIerTransmit) && (lsr_ & kLsrThre)) threPending_ = true;
                    ier_ = value & kIerAll;
                }
                break;
            case kLcr:
                lcr_ = value;
                if (!(lcr_ & kLcrDlab)) ReportSettings();
                break;
            case kMcr: {
                const uint8_t before = mcr_;
                mcr_ = value & kMcrAll;
                if ((before ^ mcr_) & (kMcrDtr | kMcrRts)) {
                    line_->SetControlLines(mcr_ & kMcrDtr, mcr_ & kMcrRts);
                }
                break;
            }
            case kScratch:
                scratch_ = value;
                break;
            default:
                break;  // IIR (no FIFO control on this chip), LSR and MSR are read-only
        }
        UpdateIrq();
    }

    void OnReceive(const uint8_t* data, size_t size) override {
        std::shared_ptr<std::function<void(const uint8_t*, size_t)>> sink;
        {
            std::lock_guard lock(mutex_);
            sink = divert_;
            if (!sink) {
                const size_t room =
                    kReceiveQueueLimit - std::min(rxQueue_.size(), kReceiveQueueLimit);
                rxQueue_.insert(rxQueue_.end(), data, data + std::min(size, room));
                if (size > room) {
                    lsr_ |= kLsrOverrun;
                    UpdateIrq();
                }
                wake_.notify_all();
            }
        }
        if (sink) (*sink)(data, size);
    }

    void OnModemLines(ModemLines lines) override {
        std::lock_guard lock(mutex_);
        uint8_t msr = (lines.cts ? kMsrCts : 0) | (lines.dsr ? kMsrDsr : 0) |
                      (lines.ri ? kMsrRi : 0) | (lines.dcd ? kMsrDcd : 0);
        if (linesKnown_) {
            const uint8_t changed = (msr ^ msr_) & kMsrLines;
            uint8_t deltas = msr_ & kMsrDeltas;
            if (changed & kMsrCts) deltas |= kMsrDeltaCts;
            if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
            if ((changed & kMsrRi) && !lines.ri) deltas |= kMsrTrailingRi;
            if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
            msr |= deltas;
        }
        linesKnown_ = true;
        msr_ = msr;
        UpdateIrq();
        // The carrier is also read straight from MSR, with no interrupt behind it.
        NotifyWake();
    }

    void Divert(std::function<void(const uint8_t*, size_t)> sink) {
        std::deque<uint8_t> pending;
        std::shared_ptr<std::function<void(const uint8_t*, size_t)>> target;
        {
            std::lock_guard lock(mutex_);
            if (sink) {
                // What the line delivered but RBR has not taken yet goes to the new owner.
                divert_ =
                    std::make_shared<std::function<void(const uint8_t*, size_t)>>(std::move(sink));
                pending.swap(rxQueue_);
                target = divert_;
            } else {
                divert_.reset();
            }
        }
        if (target && !pending.empty()) {
            std::vector<uint8_t> bytes(pending.begin(), pending.end());
            (*target)(bytes.data(), bytes.size());
        }
    }

    void SendRaw(const uint8_t* data, size_t size) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < size; ++i) line_->SendByte(data[i]);
    }

    ModemLines Lines() {
        std::lock_guard lock(mutex_);
        return {bool(msr_ & kMsrCts), bool(msr_ & kMsrDsr), bool(msr_ & kMsrRi),
                bool(msr_ & kMsrDcd)};
    }

    void PurgeQueue() {
        std::lock_guard lock(mutex_);
        std::deque<uint8_t>().swap(rxQueue_);
        drained_.notify_all();
    }

    size_t QueueLength() {
        std::lock_guard lock(mutex_);
        return rxQueue_.size();
    }

    bool WaitDrained(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return drained_.wait_for(lock, timeout,
                                 [&] { return rxQueue_.empty() && !(lsr_ & kLsrDataReady); });
    }

    bool WaitTransmitIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return drained_.wait_for(lock, timeout, [&] { return (lsr_ & kLsrTemt) != 0; });
    }

private:
    // IIR: the highest-priority pending condition the enabled interrupts allow.
    uint8_t Identity() const {
        if ((ier_ & kIerLineStatus) && (lsr_ & kLsrErrors)) return kIirLineStatus;
        if ((ier_ & kIerReceive) && (lsr_ & kLsrDataReady)) return kIirReceive;
        if ((ier_ & kIerTransmit) && threPending_) return kIirTransmit;
        if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas)) return kIirModemStatus;
        return kIirNonePending;
    }

    // The chip's INTR output reaches the 8259 only through OUT2.
    void UpdateIrq() {
        const bool high = (mcr_ & kMcrOut2) && !(Identity() & kIirNonePending);
        if (high != irqHigh_) {
            irqHigh_ = high;
            SetIrqLine(address_.irq, com_, high);
        }
    }

    void WriteThr(uint8_t value) {
        const Clock::time_point now = Clock::now();
        const Clock::duration ct = CharacterTime(divisor_);
        Clock::time_point start = now;
        if (sending_) {
            start = sendEnd_;  // written over a byte still going out: it follows that one
        } else if (now - lineFreeAt_ < ct) {
            start = lineFreeAt_;  // the answer to THRE: back to back with the last frame
        }
        sending_ = true;
        sendEnd_ = start + ct;
        line_->SendByte(value);
        lsr_ &= ~(kLsrThre | kLsrTemt);
        threPending_ = false;
        // The chip's thread already sleeps until a frame behind the last one would end; a byte
        // written back to back ends just then, so the thread wakes once a byte, not twice.
        if (sendEnd_ < timerUntil_) wake_.notify_all();
    }

    void ReportSettings() {
        LineSettings s;
        s.baud = divisor_ ? 115200 / divisor_ : 115200 / 65536;
        s.dataBits = 5 + (lcr_ & kLcrWordLength);
        s.stopBits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
        if (!(lcr_ & kLcrParityEnable)) {
            s.parity = 'N';
        } else if (lcr_ & kLcrStickParity) {
            s.parity = (lcr_ & kLcrEvenParity) ? 'S' : 'M';
        } else {
            s.parity = (lcr_ & kLcrEvenParity) ? 'E' : 'O';
        }
        // A programmed divisor is passed on even when the rate stays the same.
        if (!(s == reported_) || divisorWritten_) {
            divisorWritten_ = false;
            reported_ = s;
            line_->SetLineSettings(s);
        }
    }

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            const Clock::time_point now = Clock::now();
            bool changed = false;
            if (sending_ && now >= sendEnd_) {
                sending_ = false;
                lineFreeAt_ = sendEnd_;
                lsr_ |= kLsrThre | kLsrTemt;
                threPending_ = true;
                drained_.notify_all();
                changed = true;
            }
            if (!(lsr_ & kLsrDataReady) && !rxQueue_.empty() && now >= nextReceiveAt_) {
                rbr_ = rxQueue_.front();
                rxQueue_.pop_front();
                lsr_ |= kLsrDataReady;
                const Clock::duration ct = CharacterTime(divisor_);
                // Keep the line's rhythm while bytes follow each other closely.
                const Clock::time_point base = (now - nextReceiveAt_ < ct) ? nextReceiveAt_ : now;
                nextReceiveAt_ = base + ct;
                changed = true;
            }
            if (changed) {
                UpdateIrq();
                continue;
            }
            Clock::time_point deadline = Clock::time_point::max();
            if (sending_) {
                deadline = sendEnd_;
            } else if (now - lineFreeAt_ < CharacterTime(divisor_)) {
                // The handler is about to answer THRE: its byte will end one character after
                // the last.
                deadline = lineFreeAt_ + CharacterTime(divisor_);
            }
            if (!(lsr_ & kLsrDataReady) && !rxQueue_.empty())
                deadline = std::min(deadline, nextReceiveAt_);
            timerUntil_ = deadline;
            if (deadline == Clock::time_point::max()) {
                wake_.wait(lock);
            } else {
                wake_.wait_until(lock, deadline);
            }
            timerUntil_ = Clock::time_point::min();
        }
    }

    const int com_;
    const ComPortAddress address_;
    const std::shared_ptr<LineBackend> line_;

    std::mutex mutex_;
    std::condition_variable wake_;     // the chip's thread: something to time
    std::condition_variable drained_;  // waiters for RBR taken / line idle
    std::thread thread_;
    bool stop_ = false;

    // As the board left the port: 9600 8N1, DTR and RTS on, interrupts off.
    uint16_t divisor_ = 12;
    uint8_t rbr_ = 0, ier_ = 0, lcr_ = kLcr8N1, mcr_ = kMcrDtr | kMcrRts;
    uint8_t lsr_ = kLsrThre | kLsrTemt, msr_ = 0, scratch_ = 0;
    bool threPending_ = false;
    bool divisorWritten_ = false;
    bool irqHigh_ = false;
    bool linesKnown_ = false;
    bool sending_ = false;  // a byte is on the line; THR is full until sendEnd_
    Clock::time_point sendEnd_{};
    Clock::time_point lineFreeAt_{};
    // What the chip's thread sleeps until (min while it is awake, max while it waits for
    // anything): a write that ends later needs not wake it.
    Clock::time_point timerUntil_ = Clock::time_point::min();
    std::deque<uint8_t> rxQueue_;
    Clock::time_point nextReceiveAt_{};
    LineSettings reported_{};
    std::shared_ptr<std::function<void(const uint8_t*, size_t)>> divert_;
};

// The chips, by COM number - 1. A port whose line failed to open is not tried
// again until the machine is reset or the port detached.
std::recursive_mutex g_chipsMutex;
std::array<std::unique_ptr<Uart>, 4> g_chips;
std::array<bool, 4> g_tried{};
std::array<std::string, 4> g_openError;  // why the host's line did not open, per port

bool ValidCom(int port) {
    return port >= 1 && port <= 4;
}

int ComAt(uint16_t ioPort) {
    for (int i = 0; i < 4; ++i) {
        if (ioPort >= kComAddresses[i].base && ioPort < kComAddresses[i].base + kRegisterCount)
            return i + 1;
    }
    return 0;
}

void Install(int port, std::shared_ptr<LineBackend> line) {
    std::unique_ptr<Uart> old;
    {
        std::lock_guard lock(g_chipsMutex);
        old = std::move(g_chips[port - 1]);
    }
    old.reset();  // unmaps and closes before the new chip takes the addresses
    auto chip = std::make_unique<Uart>(port, std::move(line));
    chip->Start();
    std::lock_guard lock(g_chipsMutex);
    g_tried[port - 1] = true;
    g_openError[port - 1].clear();
    g_chips[port - 1] = std::move(chip);
}

template <typename F>
auto WithChip(int port, F f, decltype(f(std::declval<Uart&>())) otherwise) {
    if (!ValidCom(port)) return otherwise;
    std::lock_guard lock(g_chipsMutex);
    if (!g_chips[port - 1]) return otherwise;
    return f(*g_chips[port - 1]);
}

}  // namespace

namespace {

// Called by the port space for an address no device answers yet.
bool EnsureComChip(uint16_t ioPort) {
    const int port = ComAt(ioPort);
    if (!port) return false;
    std::lock_guard lock(g_chipsMutex);
    if (g_chips[port - 1]) return true;
    if (g_tried[port - 1]) return false;
    g_tried[port - 1] = true;
    std::string error;
    std::shared_ptr<LineBackend> line = OpenLine(Host().ComDevice(port), &error);
    if (!line) {
        g_openError[port - 1] = error.empty() ? "cannot be opened" : error;
        return false;
    }
    auto chip = std::make_unique<Uart>(port, std::move(line));
    chip->Start();
    g_chips[port - 1] = std::move(chip);
    return true;
}

void CloseAllComChips();

// The port space makes a COM port's chip on the first touch of its addresses (pc.cpp).
[[maybe_unused]] const bool g_madeOnTouch =
    (SetComChipMaker(ComChipMaker{EnsureComChip, CloseAllComChips}), true);

}  // namespace

std::string ComLineOpenError(int port) {
    if (!ValidCom(port)) return {};
    std::lock_guard lock(g_chipsMutex);
    return g_openError[port - 1];
}

namespace {

void CloseAllComChips() {
    for (int port = 1; port <= 4; ++port) DetachComChip(port);
}

}  // namespace

ComPortAddress ComAddress(int port) {
    return ValidCom(port) ? kComAddresses[port - 1] : ComPortAddress{};
}

std::unique_ptr<LineBackend> OpenLine(const std::string& where, std::string* error) {
    static constexpr std::string_view kRfc2217 = "rfc2217://";
    if (where.empty()) {
        if (error) *error = "no line configured";
        return nullptr;
    }
    if (where.size() > kRfc2217.size() &&
        std::equal(kRfc2217.begin(), kRfc2217.end(), where.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return OpenRfc2217Line(where.substr(kRfc2217.size()), error);
    }
    return OpenSerialDeviceLine(where, error);
}

void PlaceComChip(int port, std::shared_ptr<LineBackend> line) {
    if (ValidCom(port) && line) Install(port, std::move(line));
}

void DetachComChip(int port) {
    if (!ValidCom(port)) return;
    std::unique_ptr<Uart> old;
    {
        std::lock_guard lock(g_chipsMutex);
        old = std::move(g_chips[port - 1]);
        g_tried[port - 1] = true;
    }
    // Until the chip is gone a handler may still touch its addresses; they
    // must read as empty then, not open the host's line behind the test's back.
    old.reset();
    std::lock_guard lock(g_chipsMutex);
    if (!g_chips[port - 1]) {
        g_tried[port - 1] = false;
        g_openError[port - 1].clear();
    }
}

void EmptyComPort(int port) {
    if (!ValidCom(port)) return;
    DetachComChip(port);
    std::lock_guard lock(g_chipsMutex);
    g_tried[port - 1] = true;
}

// A test hook (platform/testing/hooks.h).
bool WaitReceiveDrained(int port, std::chrono::milliseconds timeout) {
    if (!WithChip(
            port, [&](Uart& c) { return c.WaitDrained(timeout); }, false))
        return false;
    // RBR has been read by the handler; taking the interrupt flag waits for it to finish.
    DisableInterrupts();
    EnableInterrupts();
    return true;
}

void PurgeReceiveQueue(int port) {
    WithChip(
        port,
        [](Uart& c) {
            c.PurgeQueue();
            return true;
        },
        false);
}

size_t ReceiveQueueLength(int port) {
    return WithChip(
        port, [](Uart& c) { return c.QueueLength(); }, size_t(0));
}

bool WaitTransmitIdle(int port, std::chrono::milliseconds timeout) {
    return WithChip(
        port, [&](Uart& c) { return c.WaitTransmitIdle(timeout); }, false);
}

void DivertReceive(int port, std::function<void(const uint8_t*, size_t)> sink) {
    WithChip(
        port,
        [&](Uart& c) {
            c.Divert(std::move(sink));
            return 0;
        },
        0);
}

void SendRaw(int port, const uint8_t* data, size_t size) {
    WithChip(
        port,
        [&](Uart& c) {
            c.SendRaw(data, size);
            return 0;
        },
        0);
}

ModemLines ComModemLines(int port) {
    return WithChip(
        port, [](Uart& c) { return c.Lines(); }, ModemLines{});
}
