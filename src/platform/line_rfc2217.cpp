// The RFC 2217 client line: the chip's bytes as Telnet data in binary mode,
// its divisor, frame and control lines as COM-PORT-OPTION commands, and the
// server's modem-state notifications as the chip's CTS, DSR, RI and DCD.
#include "platform/line_rfc2217.h"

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

#include "platform/fd_pump.h"

namespace {

using namespace telnet;

// Two threads meet here: the pump's thread decodes and delivers, the chip's thread sends. Where
// both mutexes are needed, eventsMutex_ is taken first and mutex_ inside it; new code must keep
// that order or the two threads can deadlock.
class Rfc2217Line final : public LineBackend {
public:
    explicit Rfc2217Line(int fd) {
        // These three are what Connect sends, marked beforehand so that the server's agreement to
        // them draws no answer from Negotiate.
        willSent_[kOptBinary] = willSent_[kOptComPort] = doSent_[kOptBinary] = true;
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
        pump_ = std::make_unique<FdPump>(
            fd, [this](const uint8_t* data, size_t size) { Received(data, size); },
            [this] { Lost(); });
    }

    // pump_ is declared first, so left to itself it would be destroyed last, after the decoder and
    // mutexes its callbacks use. Resetting it here ends it while they still exist.
    ~Rfc2217Line() override { pump_.reset(); }

    // Sends our side of the negotiation and waits for the first modem state.
    void Connect() {
        pump_->Start();
        // The modem-state mask follows once the server has agreed to the option.
        pump_->Write(Command(kWill, kOptBinary) + Command(kDo, kOptBinary) +
                     Command(kWill, kOptComPort));
        // Returns after two seconds at the latest, whether or not a state came. A later
        // notification still reaches the chip through Report.
        std::unique_lock lock(mutex_);
        stateChanged_.wait_for(lock, std::chrono::seconds(2), [&] { return stateKnown_ || lost_; });
    }

    void Start(LineEvents* events) override {
        // Held over both the copy and the delivery, so no Report can slip in between and be
        // overwritten by the older snapshot. An event handler must not call Start or Stop, since
        // this mutex is not recursive.
        std::lock_guard eventsLock(eventsMutex_);
        ModemLines lines;
        {
            std::lock_guard lock(mutex_);
            events_ = events;
            lines = lines_;
        }
        events_->OnModemLines(lines);
    }

    void Stop() override {
        std::lock_guard eventsLock(eventsMutex_);
        std::lock_guard lock(mutex_);
        events_ = nullptr;
    }

    void SendByte(uint8_t byte) override { pump_->Write(Escape(&byte, 1)); }

    void SetControlLines(bool dtr, bool rts) override {
        std::string out;
        // Only a line that differs from what the server was last told is sent. From on/on, a call
        // with (false, true) sends just DTR off, and repeating that call writes nothing.
        if (dtr != dtr_)
            out += ComPortSubnegotiation(kSetControl, {dtr ? kControlDtrOn : kControlDtrOff});
        if (rts != rts_)
            out += ComPortSubnegotiation(kSetControl, {rts ? kControlRtsOn : kControlRtsOff});
        dtr_ = dtr;
        rts_ = rts;
        if (!out.empty()) pump_->Write(out);
    }

    void SetLineSettings(const LineSettings& s) override {
        // The rate goes out on every call, as four bytes with the highest first: 9600 is 00 00 25
        // 80. The other settings go only when they differ from sent_.
        std::string out = ComPortSubnegotiation(kSetBaudRate, BigEndian32(s.baud));
        if (!sent_ || sent_->dataBits != s.dataBits)
            out += ComPortSubnegotiation(kSetDataSize, {s.dataBits});
        if (!sent_ || sent_->parity != s.parity) {
            // A letter other than O, E, M or S counts as no parity.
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
        pump_->Write(out);
    }

private:
    void Received(const uint8_t* data, size_t size) {
        decoder_.Feed(data, size);
        DeliverInbound();
    }

    void DeliverInbound() {
        if (!inbound_.empty()) {
            // Emptied by the swap before delivery, so the same bytes cannot go out twice. With no
            // events_ set, before Start or after Stop, they are dropped.
            std::string bytes;
            bytes.swap(inbound_);
            std::lock_guard eventsLock(eventsMutex_);
            if (events_)
                events_->OnReceive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }

    void Negotiate(uint8_t verb, uint8_t option) {
        const bool wanted =
            option == kOptBinary || option == kOptComPort || option == kOptSuppressGoAhead;
        // Tested apart from the answer below, because willSent_ already holds this option from the
        // constructor and that branch never runs for it. maskSent_ keeps a repeated DO from
        // sending the mask again.
        if (verb == kDo && option == kOptComPort && !maskSent_) {
            // Every modem line, reported now and on each change.
            maskSent_ = true;
            pump_->Write(ComPortSubnegotiation(kSetModemStateMask, {0xFF}));
        }
        // Answer only a request that changes something, so the negotiation cannot loop.
        if (verb == kDo && !willSent_[option]) {
            // Set for a refusal too: the first DO for an unwanted option gets WONT, a second one
            // gets silence.
            willSent_[option] = true;
            pump_->Write(Command(wanted ? kWill : kWont, option));
        } else if (verb == kWill && !doSent_[option]) {
            doSent_[option] = true;
            pump_->Write(Command(wanted ? kDo : kDont, option));
        }
    }

    void SetState(uint8_t state) {
        // The order must match the fields of ModemLines; the other bits of the byte are ignored.
        ModemLines lines{bool(state & kStateCts), bool(state & kStateDsr), bool(state & kStateRi),
                         bool(state & kStateDcd)};
        Report(lines, true);
    }

    // A closed connection reads as every modem line off.
    void Lost() {
        {
            std::lock_guard lock(mutex_);
            lost_ = true;
        }
        Report(ModemLines{}, false);
    }

    void Report(ModemLines lines, bool known) {
        // Held until the event is delivered, so changes reach the chip in the order they were
        // stored. mutex_ is released before the call, so a handler does not run under it.
        std::lock_guard eventsLock(eventsMutex_);
        {
            std::lock_guard lock(mutex_);
            // Once the connection is lost, a late notification cannot turn lines back on. Lost
            // itself passes known as false and so gets through.
            if (lost_ && known) return;
            lines_ = lines;
            stateKnown_ = stateKnown_ || known;
            stateChanged_.notify_all();
        }
        if (events_) events_->OnModemLines(lines);
    }

    std::unique_ptr<FdPump> pump_;
    Decoder decoder_;          // used on the pump's thread only
    std::string inbound_;      // likewise
    bool willSent_[256] = {};  // options we have offered or agreed to
    bool doSent_[256] = {};    // options we have asked for or agreed to
    bool maskSent_ = false;    // likewise

    std::mutex eventsMutex_;  // held while an event is delivered, so Stop waits it out
    // Changed only with both mutexes held, so holding either one is enough to read it.
    LineEvents* events_ = nullptr;
    std::mutex mutex_;
    std::condition_variable stateChanged_;
    ModemLines lines_;
    bool stateKnown_ = false;
    bool lost_ = false;

    // What the server has been told (chip's thread, under the chip's lock).
    bool dtr_ = true;
    bool rts_ = true;
    // Empty until the first SetLineSettings, which therefore sends every setting.
    std::optional<LineSettings> sent_;
};

// Tries the resolved addresses in order and returns the first that connects, as a non-blocking
// descriptor the caller then owns, or -1. Each address may take up to five seconds, so two silent
// ones take about ten.
int ConnectTo(const std::string& host, const std::string& port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        if (error) *error = gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    // Stays as it is unless a connect fails; after that the latest failure is the one reported.
    std::string reason = "no address";
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = poll(&p, 1, 5000) == 1 ? 0 : -1;
            int soError = rc == 0 ? 0 : ETIMEDOUT;
            socklen_t len = sizeof soError;
            // A refused connection also ends the poll, so only SO_ERROR tells success from
            // failure.
            if (rc == 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                errno = soError;
                rc = -1;
            }
        }
        if (rc < 0) {
            // Read before close, which may change errno.
            reason = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0 && error) *error = reason;
    if (fd >= 0) {
        const int one = 1;
        // SendByte writes one byte at a time; without this, small writes could be held back until
        // earlier ones are acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
        // For "[::1]:2217" the bracket closes at index 4, so the host is the three characters from
        // 1, "::1", and the port starts at 6.
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        // The last colon divides host from port; ":2217" and "host:" are both refused.
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= rest.size()) {
            if (error) *error = "not an address of the form HOST:PORT";
            return nullptr;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    const int fd = ConnectTo(host, port, error);
    if (fd < 0) return nullptr;
    auto line = std::make_unique<Rfc2217Line>(fd);
    // Reports no failure: a server that accepts the connection but never answers the negotiation
    // still yields a line, after the wait.
    line->Connect();
    return line;
}
