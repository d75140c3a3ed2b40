// The door's RFC 2217 connection: Telnet options, COM-PORT-OPTION commands and answers, and
// the modem-state notifications.
#include "modemsim/rfc2217_port.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "modemsim/socket_io.h"

namespace modemsim {

using namespace telnet;

namespace {

// A door that stops reading loses the caller's data rather than the modem its memory; the
// port's own negotiation and modem-state notices are small and always go out.
constexpr size_t kMaxQueuedData = size_t(1) << 20;

// A value without a name is logged as its number, since the door may send any byte.
std::string ParityName(uint8_t p) {
    switch (p) {
        case kParityNone:
            return "none";
        case kParityOdd:
            return "odd";
        case kParityEven:
            return "even";
        case kParityMark:
            return "mark";
        case kParitySpace:
            return "space";
        default:
            return std::to_string(p);
    }
}

}  // namespace

Rfc2217Port::~Rfc2217Port() {
    if (fd_ >= 0) close(fd_);
}

// Takes over fd in either case: it is kept, or closed when a door is already there. Everything
// agreed with the last door is reset here, but the line settings (speed, data bits, parity, stop
// bits) carry over, and a query from the new door is answered with them.
bool Rfc2217Port::Accept(int fd) {
    if (fd_ >= 0) {
        Log("door: refused a second connection; the modem serves one door at a time");
        close(fd);
        return false;
    }
    fd_ = fd;
    out_.clear();
    // A fresh decoder forgets a command the last door left half sent. It also has no handlers, so
    // they must be set after this line.
    decoder_ = Decoder{};
    inbound_.clear();
    // The door's data before a command in the same read is the modem's before the command
    // is: the last bytes before a DTR drop still reach the caller.
    decoder_.onData = [this](uint8_t b) { inbound_ += char(b); };
    decoder_.onCommand = [this](uint8_t verb, uint8_t option) {
        DeliverInbound();
        Negotiate(verb, option);
    };
    decoder_.onSubnegotiation = [this](uint8_t option, const std::vector<uint8_t>& payload) {
        DeliverInbound();
        Subnegotiation(option, payload);
    };
    std::fill(std::begin(sentWill_), std::end(sentWill_), false);
    std::fill(std::begin(sentDo_), std::end(sentDo_), false);
    std::fill(std::begin(sentWont_), std::end(sentWont_), false);
    std::fill(std::begin(sentDont_), std::end(sentDont_), false);
    comPort_ = false;
    stateMask_ = 255;
    stateSent_.reset();
    // The port is opened the way the board left it: DTR and RTS already on.
    dtr_ = rts_ = true;
    Log("door: connected");
    // Marked as sent before the door can answer: its DO or WILL in reply then changes nothing in
    // Negotiate and gets no second answer.
    sentWill_[kOptBinary] = sentDo_[kOptBinary] = sentDo_[kOptComPort] = true;
    SendRaw(Command(kWill, kOptBinary) + Command(kDo, kOptBinary) + Command(kDo, kOptComPort));
    return true;
}

void Rfc2217Port::Close(const char* why) {
    if (fd_ < 0) return;
    // The port is already marked closed when events_.closed runs, so a callback that sends or
    // updates the modem state does nothing, and a second Close returns at the top.
    close(fd_);
    fd_ = -1;
    out_.clear();
    comPort_ = false;
    Log(std::string("door: disconnected (") + why + ")");
    if (events_.closed) events_.closed();
}

void Rfc2217Port::OnReady(int polledFd, short revents) {
    // A connection taken since the poll is not the one the events are about.
    if (!revents || polledFd < 0 || polledFd != fd_) return;
    if (revents & POLLOUT) FlushOut();
    // The flush above may have closed the connection, so fd_ is checked again. A hang-up or an
    // error also goes to Readable, where read gives the reason.
    if (fd_ >= 0 && (revents & (POLLIN | POLLHUP | POLLERR))) Readable();
}

void Rfc2217Port::Readable() {
    uint8_t buffer[4096];
    // One read for each wake-up; if more is waiting, the next poll reports it again, so a busy
    // door cannot keep the loop from its other work.
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n == 0) return Close("closed by the door");
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        return Close(std::strerror(errno));
    }
    // Feed delivers the data ahead of each command; what follows the last command, or a read
    // without commands, is left in inbound_ and goes out with the call below.
    decoder_.Feed(buffer, size_t(n));
    DeliverInbound();
}

void Rfc2217Port::DeliverInbound() {
    // inbound_ is emptied before the callback runs, so the same bytes cannot be delivered twice.
    // The view it gets ends with the call; a receiver that needs the bytes later must copy them.
    if (!inbound_.empty()) events_.data(std::exchange(inbound_, {}));
}

void Rfc2217Port::SendRaw(std::string_view bytes) {
    if (fd_ < 0) return;
    // Everything goes through the queue, even when it is empty, so that new bytes never overtake
    // older ones. What the socket does not take now waits for POLLOUT.
    out_.append(bytes);
    FlushOut();
}

void Rfc2217Port::SendData(std::string_view bytes) {
    // Tested before adding, so the queue can pass the limit by one piece; after that whole pieces
    // are dropped, never part of one, which could cut an escaped byte in two.
    if (out_.size() > kMaxQueuedData) return;
    SendRaw(Escape(bytes));
}

void Rfc2217Port::FlushOut() {
    if (fd_ >= 0 && !Flush(fd_, out_)) Close(std::strerror(errno));
}

void Rfc2217Port::Negotiate(uint8_t verb, uint8_t option) {
    // The modem itself uses only binary and suppress-go-ahead, and asks the door only for binary
    // and COM-PORT-OPTION; other options are refused, once each for DO and WILL.
    const bool wantWill = option == kOptBinary || option == kOptSuppressGoAhead;
    const bool wantDo = option == kOptBinary || option == kOptComPort;
    // Answer only what changes the agreement, so two sides can never loop.
    switch (verb) {
        case kDo:
            // A first DO for suppress-go-ahead gets WILL and sets the flag; a second finds it set
            // and gets no answer.
            if (wantWill && !sentWill_[option]) {
                sentWill_[option] = true;
                SendRaw(Command(kWill, option));
            } else if (!wantWill && !sentWont_[option]) {
                sentWont_[option] = true;
                SendRaw(Command(kWont, option));
            }
            break;
        case kDont:
            if (sentWill_[option]) {
                // Cleared so that a later DO for the option is agreed to again.
                sentWill_[option] = false;
                SendRaw(Command(kWont, option));
            }
            break;
        case kWill:
            if (wantDo && !sentDo_[option]) {
                sentDo_[option] = true;
                SendRaw(Command(kDo, option));
            } else if (!wantDo && !sentDont_[option]) {
                sentDont_[option] = true;
                SendRaw(Command(kDont, option));
            }
            // Outside the answer above: DO was already sent in Accept, so the door's WILL needs no
            // reply, yet it is what turns the modem-state notices on.
            if (option == kOptComPort && !comPort_) {
                comPort_ = true;
                Log("door: COM-PORT-OPTION on");
            }
            break;
        case kWont:
            if (option == kOptComPort) comPort_ = false;
            break;
        default:
            break;
    }
}

void Rfc2217Port::Reply(uint8_t command, const std::vector<uint8_t>& params) {
    // The server's answer carries the command's own number plus a fixed offset, which tells it
    // apart from a request.
    SendRaw(ComPortSubnegotiation(uint8_t(command + kServerOffset), params));
}

void Rfc2217Port::Subnegotiation(uint8_t option, const std::vector<uint8_t>& p) {
    if (option != kOptComPort || p.empty()) return;
    const uint8_t command = p[0];
    const std::vector<uint8_t> args(p.begin() + 1, p.end());
    // A command without a value is read as 0, which for data size, parity and stop bits asks for
    // the current setting.
    const uint8_t value = args.empty() ? 0 : args[0];
    switch (command) {
        case kSetBaudRate: {
            if (args.size() < 4) return;
            // Most significant byte first: 0, 0, 9, 96 is 9 * 256 + 96 = 2400.
            const uint32_t rate = uint32_t(args[0]) << 24 | uint32_t(args[1]) << 16 |
                                  uint32_t(args[2]) << 8 | args[3];
            // A rate of 0 is a question. Either way the answer is the rate now in force, so the
            // door sees what was set.
            if (rate != 0) {
                baud_ = rate;
                Log("line: " + std::to_string(rate) + " bit/s");
            }
            Reply(command, BigEndian32(baud_));
            break;
        }
        case kSetDataSize:
            if (value != 0) {
                dataSize_ = value;
                Log("line: " + std::to_string(value) + " data bits");
            }
            Reply(command, {dataSize_});
            break;
        case kSetParity:
            if (value != 0) {
                parity_ = value;
                Log("line: parity " + ParityName(value));
            }
            Reply(command, {parity_});
            break;
        case kSetStopSize:
            if (value != 0) {
                stopSize_ = value;
                // The stop size is a code, not a count: 3 stands for one and a half bits.
                Log(std::string("line: ") +
                    (value == 2   ? "2"
                     : value == 3 ? "1.5"
                                  : std::to_string(value)) +
                    " stop bits");
            }
            Reply(command, {stopSize_});
            break;
        case kSetControl:
            SetControl(value);
            break;
        case kSetModemStateMask:
            stateMask_ = value;
            // The answer goes out before the notice that UpdateModemState sends, so the door has
            // its mask confirmed first.
            Reply(command, {value});
            stateSent_.reset();  // a new mask is answered with the state at once
            UpdateModemState();
            break;
        case kSetLineStateMask:
        case kPurgeData:
            Reply(command, {value});
            break;
        default:
            break;
    }
}

void Rfc2217Port::SetControl(uint8_t value) {
    switch (value) {
        case kControlDtrOn:
        case kControlDtrOff:
            // Only a change reaches the modem: a door that sends DTR off twice drops the line
            // once. The callback runs before the reply below, so anything the modem sends because
            // of the change goes out ahead of it.
            if (dtr_ != (value == kControlDtrOn)) {
                dtr_ = value == kControlDtrOn;
                Log(dtr_ ? "line: DTR on" : "line: DTR off");
                events_.dtr(dtr_);
            }
            break;
        case kControlRtsOn:
        case kControlRtsOff:
            if (rts_ != (value == kControlRtsOn))
                Log(value == kControlRtsOn ? "line: RTS on" : "line: RTS off");
            rts_ = value == kControlRtsOn;
            break;
        default:
            break;
    }
    // Queries are answered with the line's present state, other requests with the value they asked
    // for.
    if (value == kControlDtrQuery) {
        Reply(kSetControl, {dtr_ ? kControlDtrOn : kControlDtrOff});
    } else if (value == kControlRtsQuery) {
        Reply(kSetControl, {rts_ ? kControlRtsOn : kControlRtsOff});
    } else if (value == kControlFlowQuery) {
        Reply(kSetControl, {1});  // no flow control
    } else {
        Reply(kSetControl, {value});
    }
}

// May be called at any time and as often as wanted: it sends only when the state differs from the
// one last sent to this door. Before the door has agreed to COM-PORT-OPTION nothing is sent, as it
// could not read the notice.
void Rfc2217Port::UpdateModemState() {
    if (fd_ < 0 || !comPort_) return;
    const uint8_t state = events_.modemState();
    if (stateSent_ && *stateSent_ == state) return;
    // The first notice has nothing to compare with and so carries no change bits. After DSR and
    // CTS, a state of DSR, CTS and DCD differs in DCD alone, and only that change bit is added.
    uint8_t deltas = 0;
    if (stateSent_) {
        const uint8_t changed = state ^ *stateSent_;
        if (changed & kStateDcd) deltas |= kStateDeltaDcd;
        if (changed & kStateDsr) deltas |= kStateDeltaDsr;
        if (changed & kStateCts) deltas |= kStateDeltaCts;
    }
    // Kept without the mask and the change bits, so the next comparison is between line states
    // alone.
    stateSent_ = state;
    // A new mask sends the state again though no line has moved; comparing with the last logged
    // state keeps that out of the log.
    if (stateLogged_ != state) {
        stateLogged_ = state;
        Log(std::string("line: DCD ") + (state & kStateDcd ? "on" : "off") + ", CTS " +
            (state & kStateCts ? "on" : "off"));
    }
    Reply(kNotifyModemState, {uint8_t((state | deltas) & stateMask_)});
}

}  // namespace modemsim
