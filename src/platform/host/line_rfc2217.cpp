// The RFC 2217 client line: the chip's bytes as Telnet data in binary mode,
// its divisor, frame and control lines as COM-PORT-OPTION commands, and the
// server's modem-state notifications as the chip's CTS, DSR, RI and DCD.
//
// A connection that closes (the port server was restarted, or went away for a
// while) is opened again in every state, once a second until the server answers,
// and is told the chip's settings and control lines afresh. Meanwhile the line
// reads as gone: every modem line off, bytes for it dropped. Once the new
// connection has reported its modem state, that state is the line's: a carrier
// there is the carrier (the callee who answered during the outage, or the call
// that went on). Each outage and its end is posted as a line notice.
#include "platform/host/line_rfc2217.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host/fd_pump.h"
#include "platform/host/line_event_relay.h"
#include "platform/host/line_notices.h"
#include "platform/host/unique_fd.h"

namespace {

using namespace telnet;

UniqueFd ConnectTo(const std::string& host, const std::string& port, std::string* error);

constexpr auto kReconnectInterval = std::chrono::seconds(1);
constexpr auto kFirstStateWait = std::chrono::seconds(2);

class Rfc2217Line final : public LineBackend {
public:
    Rfc2217Line(UniqueFd fd, std::string host, std::string port)
        : host_(std::move(host)), port_(std::move(port)) {
        decoder_.onData = [this](uint8_t b) { inbound_ += char(b); };
        decoder_.onCommand = [this](uint8_t verb, uint8_t option) { Negotiate(verb, option); };
        decoder_.onSubnegotiation = [this](uint8_t option, const std::vector<uint8_t>& payload) {
            if (option == kOptComPort && payload.size() >= 2 &&
                payload[0] == kNotifyModemState + kServerOffset) {
                // Data before the notification reaches the chip before the change
                // does: "NO CARRIER" is read before the carrier is seen gone.
                DeliverInbound();
                SetState(payload[1]);
            }
        };
        pump_ = MakePump(std::move(fd));
    }

    ~Rfc2217Line() override {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            stateChanged_.notify_all();
        }
        if (keeper_.joinable()) keeper_.join();
        // Its thread may be waiting for the pump's lock: it is stopped outside it.
        std::unique_ptr<FdPump> pump;
        {
            std::lock_guard pumpLock(pumpMutex_);
            pump = std::move(pump_);
        }
        pump.reset();
    }

    // Sends our side of the negotiation and waits for the first modem state. Empty when
    // it came; otherwise what was seen instead, for the SysOp (a port server with no
    // device behind it accepts the connection and then closes it, or says nothing).
    std::string Connect() {
        StartNegotiation();
        std::unique_lock lock(mutex_);
        stateChanged_.wait_for(lock, kFirstStateWait, [&] { return stateKnown_ || lost_; });
        if (stateKnown_) return {};
        if (lost_)
            return "the port server closed the connection before reporting any modem state "
                   "(is a device behind it?)";
        return "the port server reported no modem state within 2 s (is a device behind it, "
               "and does it speak RFC 2217?)";
    }

    void Start(LineEvents* events) override {
        relay_.Start(events, [&] {
            std::lock_guard lock(mutex_);
            return lines_;
        });
    }

    void Stop() override { relay_.Stop(); }

    void SendByte(uint8_t byte) override { Write(Escape(&byte, 1)); }

    void SetControlLines(bool dtr, bool rts) override {
        std::string out;
        std::lock_guard lock(sentMutex_);
        if (dtr != dtr_)
            out += ComPortSubnegotiation(kSetControl, {dtr ? kControlDtrOn : kControlDtrOff});
        if (rts != rts_)
            out += ComPortSubnegotiation(kSetControl, {rts ? kControlRtsOn : kControlRtsOff});
        dtr_ = dtr;
        rts_ = rts;
        if (!out.empty()) Write(out);
    }

    void SetLineSettings(const LineSettings& s) override {
        std::lock_guard lock(sentMutex_);
        Write(SettingsCommands(s));
    }

private:
    std::unique_ptr<FdPump> MakePump(UniqueFd fd) {
        return std::make_unique<FdPump>(
            std::move(fd), [this](const uint8_t* data, size_t size) { Received(data, size); },
            [this] { Lost(); });
    }

    void Write(const std::string& bytes) {
        std::lock_guard pumpLock(pumpMutex_);
        pump_->Write(bytes);
    }

    // Starts the pump of a new connection with our side of the negotiation; the
    // modem-state mask follows once the server has agreed to the option.
    void StartNegotiation() {
        std::fill(std::begin(willSent_), std::end(willSent_), false);
        std::fill(std::begin(doSent_), std::end(doSent_), false);
        willSent_[kOptBinary] = willSent_[kOptComPort] = doSent_[kOptBinary] = true;
        maskSent_ = false;
        Decoder fresh;  // nothing half-read of the old connection is carried over
        fresh.onData = std::move(decoder_.onData);
        fresh.onCommand = std::move(decoder_.onCommand);
        fresh.onSubnegotiation = std::move(decoder_.onSubnegotiation);
        decoder_ = std::move(fresh);
        inbound_.clear();
        std::lock_guard pumpLock(pumpMutex_);
        pump_->Start();
        pump_->Write(Command(kWill, kOptBinary) + Command(kDo, kOptBinary) +
                     Command(kWill, kOptComPort));
    }

    std::string SettingsCommands(const LineSettings& s) {
        std::string out = ComPortSubnegotiation(kSetBaudRate, BigEndian32(s.baud));
        if (!sent_ || sent_->dataBits != s.dataBits)
            out += ComPortSubnegotiation(kSetDataSize, {s.dataBits});
        if (!sent_ || sent_->parity != s.parity) {
            const uint8_t parity = s.parity == 'O'   ? kParityOdd
                                   : s.parity == 'E' ? kParityEven
                                   : s.parity == 'M' ? kParityMark
                                   : s.parity == 'S' ? kParitySpace
                                                     : kParityNone;
            out += ComPortSubnegotiation(kSetParity, {parity});
        }
        if (!sent_ || sent_->stopBits != s.stopBits)
            out += ComPortSubnegotiation(kSetStopSize, {s.stopBits});
        sent_ = s;
        return out;
    }

    // What a new connection is told: the frame and the control lines as the chip has them.
    std::string Restatement() {
        std::lock_guard lock(sentMutex_);
        std::string out;
        if (sent_) {
            const LineSettings s = *sent_;
            sent_.reset();
            out += SettingsCommands(s);
        }
        out += ComPortSubnegotiation(kSetControl, {dtr_ ? kControlDtrOn : kControlDtrOff});
        out += ComPortSubnegotiation(kSetControl, {rts_ ? kControlRtsOn : kControlRtsOff});
        return out;
    }

    // The keeper: whenever the connection has closed, it is opened again, once a second
    // until the server answers. Ends when the line is closed.
    void Keep() {
        std::unique_lock lock(mutex_);
        for (;;) {
            stateChanged_.wait(lock, [&] { return closing_ || lost_; });
            if (closing_) return;
            if (stateChanged_.wait_for(lock, kReconnectInterval, [&] { return closing_; })) return;
            lock.unlock();
            Reopen();
            lock.lock();
            // A new connection that reports no state in time is dropped and tried again.
            if (!stateChanged_.wait_for(lock, kFirstStateWait,
                                        [&] { return closing_ || !reopened_ || lost_; })) {
                lock.unlock();
                {
                    std::lock_guard pumpLock(pumpMutex_);
                    shutdown(pump_->fd(), SHUT_RDWR);
                }
                lock.lock();
            }
        }
    }

    void Reopen() {
        UniqueFd fd = ConnectTo(host_, port_, nullptr);
        if (!fd) return;
        std::unique_ptr<FdPump> old;
        {
            std::lock_guard pumpLock(pumpMutex_);
            old = std::move(pump_);
            pump_ = MakePump(std::move(fd));
        }
        old.reset();  // its thread ends; the old connection is read no more
        {
            std::lock_guard lock(mutex_);
            lost_ = false;
            reopened_ = true;
            stateChanged_.notify_all();
        }
        StartNegotiation();
        Write(Restatement());
    }

    void Received(const uint8_t* data, size_t size) {
        decoder_.Feed(data, size);
        DeliverInbound();
    }

    void DeliverInbound() {
        {
            // A connection opened again says nothing to the chip before its first modem state
            // has shown that no call is up.
            std::lock_guard lock(mutex_);
            if (reopened_ || lost_) inbound_.clear();
        }
        if (!inbound_.empty()) {
            std::string bytes;
            bytes.swap(inbound_);
            relay_.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }

    void Negotiate(uint8_t verb, uint8_t option) {
        const bool wanted =
            option == kOptBinary || option == kOptComPort || option == kOptSuppressGoAhead;
        if (verb == kDo && option == kOptComPort && !maskSent_) {
            // Every modem line, reported now and on each change.
            maskSent_ = true;
            Write(ComPortSubnegotiation(kSetModemStateMask, {0xFF}));
        }
        // Answer only a request that changes something, so the negotiation cannot loop.
        if (verb == kDo && !willSent_[option]) {
            willSent_[option] = true;
            Write(Command(wanted ? kWill : kWont, option));
        } else if (verb == kWill && !doSent_[option]) {
            doSent_[option] = true;
            Write(Command(wanted ? kDo : kDont, option));
        }
    }

    void SetState(uint8_t state) {
        ModemLines lines{bool(state & kStateCts), bool(state & kStateDsr), bool(state & kStateRi),
                         bool(state & kStateDcd)};
        Report(lines, true);
    }

    // A closed connection reads as every modem line off, and is opened again.
    void Lost() {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            lost_ = true;
            first = stateKnown_ && !inOutage_ && !closing_;
            if (first) {
                inOutage_ = true;
                outageSince_ = std::chrono::steady_clock::now();
            }
        }
        if (first) PostLineNotice("Line " + Name() + " lost - reopening every second");
        Report(ModemLines{}, false);
        std::lock_guard lock(mutex_);
        if (closing_) return;
        if (!keeper_.joinable()) keeper_ = std::thread([this] { Keep(); });
        stateChanged_.notify_all();
    }

    std::string Name() const { return "rfc2217://" + host_ + ":" + port_; }

    void Report(ModemLines lines, bool known) {
        std::string notice;
        relay_.ReportLines([&]() -> std::optional<ModemLines> {
            std::lock_guard lock(mutex_);
            if (lost_ && known) return std::nullopt;
            if (known && reopened_) {
                // The new connection's state is the line's, a carrier on it included.
                reopened_ = false;
                if (inOutage_) {
                    inOutage_ = false;
                    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::steady_clock::now() - outageSince_);
                    notice = "Line " + Name() + " back after " + std::to_string(seconds.count()) +
                             " s, carrier " + (lines.dcd ? "on" : "off");
                }
            }
            lines_ = lines;
            stateKnown_ = stateKnown_ || known;
            stateChanged_.notify_all();
            return lines;
        });
        // After the chip has the new state: whoever reads the notice sees the line as it is.
        if (!notice.empty()) PostLineNotice(notice);
    }

    const std::string host_;
    const std::string port_;
    std::mutex pumpMutex_;  // pump_ is replaced when the connection is opened again
    std::unique_ptr<FdPump> pump_;
    Decoder decoder_;          // used on the pump's thread only
    std::string inbound_;      // likewise
    bool willSent_[256] = {};  // options we have offered or agreed to
    bool doSent_[256] = {};    // options we have asked for or agreed to
    bool maskSent_ = false;    // likewise

    LineEventRelay relay_;  // taken before mutex_, never while holding it
    std::mutex mutex_;
    std::condition_variable stateChanged_;
    ModemLines lines_;
    bool stateKnown_ = false;
    bool lost_ = false;
    bool reopened_ = false;  // opened again, its first modem state not yet seen
    bool inOutage_ = false;  // lost after it had worked, not yet back
    std::chrono::steady_clock::time_point outageSince_{};
    bool closing_ = false;
    std::thread keeper_;

    // What the server has been told (the chip's thread, and a new connection's restatement).
    std::mutex sentMutex_;
    bool dtr_ = true;
    bool rts_ = true;
    std::optional<LineSettings> sent_;
};

UniqueFd ConnectTo(const std::string& host, const std::string& port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        if (error) *error = gai_strerror(rc);
        return UniqueFd();
    }
    UniqueFd fd;
    std::string reason = "no address";
    for (addrinfo* a = found; a && !fd; a = a->ai_next) {
        fd.reset(
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) continue;
        int rc = connect(fd.get(), a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{fd.get(), POLLOUT, 0};
            rc = poll(&p, 1, 5000) == 1 ? 0 : -1;
            int soError = rc == 0 ? 0 : ETIMEDOUT;
            socklen_t len = sizeof soError;
            if (rc == 0) getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                errno = soError;
                rc = -1;
            }
        }
        if (rc < 0) {
            reason = std::strerror(errno);
            fd.reset();
        }
    }
    freeaddrinfo(found);
    if (!fd && error) *error = reason;
    if (fd) {
        const int one = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

}  // namespace

std::unique_ptr<LineBackend> OpenRfc2217Line(const std::string& hostPort, std::string* error) {
    std::string rest = hostPort;
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host;
    std::string port;
    if (!rest.empty() && rest.front() == '[') {  // [v6-address]:port
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            if (error) *error = "not an address of the form HOST:PORT";
            return nullptr;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= rest.size()) {
            if (error) *error = "not an address of the form HOST:PORT";
            return nullptr;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    UniqueFd fd = ConnectTo(host, port, error);
    if (!fd) return nullptr;
    auto line = std::make_unique<Rfc2217Line>(std::move(fd), host, port);
    const std::string seen = line->Connect();
    if (!seen.empty()) NoteLineWarning("rfc2217://" + rest, seen);
    return line;
}
