// The simulated modem's event loop and everything it drives: the door's RFC 2217 connection,
// the Hayes command mode, dialing by the phone book, the call and its caller.
#include "modemsim/modem_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "modemsim/script_text.h"

namespace modemsim {

namespace {

int ListenOn(uint16_t port, uint16_t& bound, std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound = ntohs(addr.sin_port);
    return fd;
}

// Writes what the socket takes now; the rest stays in out for the next POLLOUT.
bool Flush(int fd, std::string& out) {
    while (!out.empty()) {
        const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out.erase(0, size_t(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return true;
        } else {
            return false;
        }
    }
    return true;
}

std::string ParityName(uint8_t p) {
    switch (p) {
        case 1:
            return "none";
        case 2:
            return "odd";
        case 3:
            return "even";
        case 4:
            return "mark";
        case 5:
            return "space";
        default:
            return std::to_string(p);
    }
}

std::string CallerText(const Outcome& o) {
    switch (o.caller) {
        case CallerKind::Script:
            return "caller script " + o.script->name;
        case CallerKind::Human:
            return "caller on the caller port";
        case CallerKind::None:
            break;
    }
    return "silent caller";
}

std::string Describe(const Outcome& o) {
    std::string text;
    for (int i = 0; i < o.rings; ++i) text += "RINGING, ";
    if (o.silent) return text + "silence";
    text += WordReply(o.reply);
    if (o.reply.result == Result::Connect) text += ", " + CallerText(o);
    return text;
}

}  // namespace

ModemServer::ModemServer(ServerConfig config, EventLog& log)
    : config_(std::move(config)), log_(log) {
    if (!config_.init.empty()) RunCommandLine(settings_, config_.init);
    doorDecoder_.onCommand = [this](uint8_t verb, uint8_t option) { DoorCommand(verb, option); };
    doorDecoder_.onSubnegotiation = [this](const std::vector<uint8_t>& p) {
        DoorSubnegotiation(p);
    };
}

ModemServer::~ModemServer() {
    script_.reset();
    for (int fd : {wake_[0], wake_[1], listenFd_, callerListenFd_, doorFd_, personFd_})
        if (fd >= 0) close(fd);
}

bool ModemServer::Listen(std::string& error) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    listenFd_ = ListenOn(config_.port, doorPort_, error);
    if (listenFd_ < 0) return false;
    if (config_.callerPort) {
        callerListenFd_ = ListenOn(*config_.callerPort, callerPortNumber_, error);
        if (callerListenFd_ < 0) return false;
    }
    if (config_.startCall) StartCall(*config_.startCall, false);
    return true;
}

void ModemServer::Stop() {
    const char byte = 'x';
    if (wake_[1] >= 0) (void)!write(wake_[1], &byte, 1);
}

std::optional<Clock::time_point> ModemServer::NextDeadline() const {
    std::optional<Clock::time_point> next = dialDeadline_;
    if (escapeDeadline_ && (!next || *escapeDeadline_ < *next)) next = escapeDeadline_;
    if (script_) {
        const auto d = script_->Deadline();
        if (d && (!next || *d < *next)) next = d;
    }
    return next;
}

int ModemServer::Run() {
    std::vector<pollfd> fds;
    while (!stop_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({callerListenFd_, POLLIN, 0});
        fds.push_back({doorFd_, short(POLLIN | (doorOut_.empty() ? 0 : POLLOUT)), 0});
        fds.push_back({personFd_, short(POLLIN | (personOut_.empty() ? 0 : POLLOUT)), 0});
        const int doorFd = doorFd_, personFd = personFd_;
        if (script_) script_->AddPollFds(fds);

        int timeout = -1;
        if (const auto deadline = NextDeadline()) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = int(std::clamp<int64_t>(ms.count(), 0, 60000));
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            Log(std::string("poll: ") + std::strerror(errno));
            break;
        }

        if (fds[0].revents) {
            char buffer[64];
            while (read(wake_[0], buffer, sizeof buffer) > 0) {
            }
            stop_ = true;
            break;
        }
        // The connections first: a door that has just gone must be seen gone before the next
        // one is taken, or a door started right after another would be turned away.
        if (fds[3].revents && doorFd_ == doorFd && doorFd >= 0) {
            if (fds[3].revents & POLLOUT) FlushDoor();
            if (doorFd_ >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) DoorReadable();
        }
        if (fds[4].revents && personFd_ == personFd && personFd >= 0) {
            if (fds[4].revents & POLLOUT) FlushPerson();
            if (personFd_ >= 0 && (fds[4].revents & (POLLIN | POLLHUP | POLLERR))) PersonReadable();
        }
        if (fds[1].revents) AcceptDoor();
        if (fds[2].revents) AcceptPerson();
        const auto now = Clock::now();
        if (script_) {
            script_->OnPoll(fds, now);
            CheckScript();
        }
        if (dialDeadline_ && now >= *dialDeadline_) DialTimer();
        if (escapeDeadline_ && now >= *escapeDeadline_) EscapeTimer();
        if (script_) {
            script_->OnTime(Clock::now());
            CheckScript();
        }
        UpdateModemState();
        if (config_.once && doorEverConnected_ && doorFd_ < 0) break;
    }
    return scriptFailed_ ? 1 : 0;
}

// ---- The door's connection ----

void ModemServer::AcceptDoor() {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (doorFd_ >= 0) {
        Log("door: refused a second connection; the modem serves one door at a time");
        close(fd);
        return;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    doorFd_ = fd;
    doorEverConnected_ = true;
    doorOut_.clear();
    doorDecoder_ = TelnetDecoder{};
    doorDecoder_.onCommand = [this](uint8_t verb, uint8_t option) { DoorCommand(verb, option); };
    doorDecoder_.onSubnegotiation = [this](const std::vector<uint8_t>& p) {
        DoorSubnegotiation(p);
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
    sentWill_[tn::kBinary] = sentDo_[tn::kBinary] = sentDo_[tn::kComPort] = true;
    SendDoorRaw(TelnetCommand(tn::kWill, tn::kBinary) + TelnetCommand(tn::kDo, tn::kBinary) +
                TelnetCommand(tn::kDo, tn::kComPort));
    if (script_ && scriptPending_) {
        scriptPending_ = false;
        script_->Start(Clock::now());
        CheckScript();
    }
}

void ModemServer::DoorClosed(const char* why) {
    close(doorFd_);
    doorFd_ = -1;
    doorOut_.clear();
    comPort_ = false;
    Log(std::string("door: disconnected (") + why + ")");
}

void ModemServer::DoorReadable() {
    uint8_t buffer[4096];
    const ssize_t n = read(doorFd_, buffer, sizeof buffer);
    if (n == 0) return DoorClosed("closed by the door");
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        return DoorClosed(std::strerror(errno));
    }
    std::string data;
    doorDecoder_.onData = [&data](uint8_t b) { data += char(b); };
    doorDecoder_.Feed(buffer, size_t(n));
    doorDecoder_.onData = nullptr;
    // Bytes for the caller go on in runs; the rest are taken one by one, since a command can
    // change the mode in the middle of a read.
    std::string run;
    const auto now = Clock::now();
    for (char c : data) {
        if (mode_ == Mode::Online && !onlineCommand_) {
            WatchEscape(uint8_t(c), now);
            run += c;
            continue;
        }
        if (!run.empty()) ToCaller(std::exchange(run, {}));
        DoorByte(uint8_t(c));
    }
    if (!run.empty()) ToCaller(run);
}

void ModemServer::SendDoorRaw(std::string_view bytes) {
    if (doorFd_ < 0) return;
    doorOut_.append(bytes);
    FlushDoor();
}

void ModemServer::SendDoorData(std::string_view bytes) {
    SendDoorRaw(TelnetEscape(bytes));
}

void ModemServer::FlushDoor() {
    if (doorFd_ >= 0 && !Flush(doorFd_, doorOut_)) DoorClosed(std::strerror(errno));
}

void ModemServer::DoorCommand(uint8_t verb, uint8_t option) {
    const bool wantWill = option == tn::kBinary || option == tn::kSuppressGoAhead;
    const bool wantDo = option == tn::kBinary || option == tn::kComPort;
    // Answer only what changes the agreement, so two sides can never loop.
    switch (verb) {
        case tn::kDo:
            if (wantWill && !sentWill_[option]) {
                sentWill_[option] = true;
                SendDoorRaw(TelnetCommand(tn::kWill, option));
            } else if (!wantWill && !sentWont_[option]) {
                sentWont_[option] = true;
                SendDoorRaw(TelnetCommand(tn::kWont, option));
            }
            break;
        case tn::kDont:
            if (sentWill_[option]) {
                sentWill_[option] = false;
                SendDoorRaw(TelnetCommand(tn::kWont, option));
            }
            break;
        case tn::kWill:
            if (wantDo && !sentDo_[option]) {
                sentDo_[option] = true;
                SendDoorRaw(TelnetCommand(tn::kDo, option));
            } else if (!wantDo && !sentDont_[option]) {
                sentDont_[option] = true;
                SendDoorRaw(TelnetCommand(tn::kDont, option));
            }
            if (option == tn::kComPort && !comPort_) {
                comPort_ = true;
                Log("door: COM-PORT-OPTION on");
            }
            break;
        case tn::kWont:
            if (option == tn::kComPort) comPort_ = false;
            break;
        default:
            break;
    }
}

void ModemServer::ComPortReply(uint8_t command, const std::vector<uint8_t>& params) {
    SendDoorRaw(TelnetSubnegotiation(tn::kComPort, uint8_t(command + tn::kServerOffset), params));
}

void ModemServer::DoorSubnegotiation(const std::vector<uint8_t>& p) {
    if (p.size() < 2 || p[0] != tn::kComPort) return;
    const uint8_t command = p[1];
    const std::vector<uint8_t> args(p.begin() + 2, p.end());
    const uint8_t value = args.empty() ? 0 : args[0];
    switch (command) {
        case tn::kSetBaudRate: {
            if (args.size() < 4) return;
            const uint32_t rate = uint32_t(args[0]) << 24 | uint32_t(args[1]) << 16 |
                                  uint32_t(args[2]) << 8 | args[3];
            if (rate != 0) {
                baud_ = rate;
                Log("line: " + std::to_string(rate) + " bit/s");
            }
            ComPortReply(command, {uint8_t(baud_ >> 24), uint8_t(baud_ >> 16), uint8_t(baud_ >> 8),
                                   uint8_t(baud_)});
            break;
        }
        case tn::kSetDataSize:
            if (value != 0) {
                dataSize_ = value;
                Log("line: " + std::to_string(value) + " data bits");
            }
            ComPortReply(command, {dataSize_});
            break;
        case tn::kSetParity:
            if (value != 0) {
                parity_ = value;
                Log("line: parity " + ParityName(value));
            }
            ComPortReply(command, {parity_});
            break;
        case tn::kSetStopSize:
            if (value != 0) {
                stopSize_ = value;
                Log(std::string("line: ") +
                    (value == 2   ? "2"
                     : value == 3 ? "1.5"
                                  : std::to_string(value)) +
                    " stop bits");
            }
            ComPortReply(command, {stopSize_});
            break;
        case tn::kSetControl:
            switch (value) {
                case tn::kDtrOn:
                case tn::kDtrOff:
                    SetDtr(value == tn::kDtrOn);
                    break;
                case tn::kRtsOn:
                case tn::kRtsOff:
                    if (rts_ != (value == tn::kRtsOn))
                        Log(value == tn::kRtsOn ? "line: RTS on" : "line: RTS off");
                    rts_ = value == tn::kRtsOn;
                    break;
                default:
                    break;
            }
            if (value == tn::kDtrQuery) {
                ComPortReply(command, {dtr_ ? tn::kDtrOn : tn::kDtrOff});
            } else if (value == tn::kRtsQuery) {
                ComPortReply(command, {rts_ ? tn::kRtsOn : tn::kRtsOff});
            } else if (value == tn::kFlowQuery) {
                ComPortReply(command, {1});  // no flow control
            } else {
                ComPortReply(command, {value});
            }
            break;
        case tn::kSetModemStateMask:
            stateMask_ = value;
            ComPortReply(command, {value});
            stateSent_.reset();  // a new mask is answered with the state at once
            UpdateModemState();
            break;
        case tn::kSetLineStateMask:
        case tn::kPurgeData:
            ComPortReply(command, {value});
            break;
        default:
            break;
    }
}

uint8_t ModemServer::ModemState() const {
    uint8_t state = tn::kDsr;
    if (settings_.carrierMode == 0 || mode_ == Mode::Online) state |= tn::kDcd;
    if (cts_) state |= tn::kCts;
    return state;
}

void ModemServer::UpdateModemState() {
    if (doorFd_ < 0 || !comPort_) return;
    const uint8_t state = ModemState();
    if (stateSent_ && *stateSent_ == state) return;
    uint8_t deltas = 0;
    if (stateSent_) {
        const uint8_t changed = state ^ *stateSent_;
        if (changed & tn::kDcd) deltas |= tn::kDeltaDcd;
        if (changed & tn::kDsr) deltas |= tn::kDeltaDsr;
        if (changed & tn::kCts) deltas |= tn::kDeltaCts;
    }
    stateSent_ = state;
    if (stateLogged_ != state) {
        stateLogged_ = state;
        Log(std::string("line: DCD ") + (state & tn::kDcd ? "on" : "off") + ", CTS " +
            (state & tn::kCts ? "on" : "off"));
    }
    ComPortReply(tn::kNotifyModemState, {uint8_t((state | deltas) & stateMask_)});
}

void ModemServer::SetDtr(bool on) {
    if (on == dtr_) return;
    dtr_ = on;
    Log(on ? "line: DTR on" : "line: DTR off");
    if (on) return;
    const int mode = settings_.dtrMode;
    if (mode_ == Mode::Online) {
        if (mode == 1 && !onlineCommand_) {
            onlineCommand_ = true;
            Log("modem: command mode, the call stays up");
            SendReply({Result::Ok});
        } else if (mode >= 2) {
            EndCall("DTR dropped", true);
            if (mode == 3) settings_ = FactorySettings();
        }
    } else if (mode_ == Mode::Dialing) {
        if (mode >= 1) AbortDial("DTR dropped");
    } else {
        if (mode >= 2 && offHook_) {
            offHook_ = false;
            Log("modem: on hook");
        }
        if (mode == 3) settings_ = FactorySettings();
    }
}

// ---- Command mode ----

void ModemServer::DoorByte(uint8_t b) {
    if (mode_ == Mode::Dialing) {
        // Any key but the end of the dial command's own line stops the dialing.
        if (b != '\r' && b != '\n') AbortDial("a key was pressed");
        return;
    }
    CommandByte(b);
}

void ModemServer::CommandByte(uint8_t b) {
    // With DTR off a modem that watches DTR takes no commands.
    if (!dtr_ && settings_.dtrMode >= 2) return;
    if (settings_.echo) SendDoorData(std::string(1, char(b)));
    const bool isA = b == 'A' || b == 'a';
    if (commandLine_.empty()) {
        if (isA) commandLine_ = char(b);
        return;
    }
    if (commandLine_.size() == 1) {
        if (b == 'T' || b == 't') {
            commandLine_ += char(b);
        } else if (b == '/') {
            commandLine_.clear();
            if (!lastCommand_.empty()) RunCommand(lastCommand_);
        } else {
            commandLine_ = isA ? std::string(1, char(b)) : std::string();
        }
        return;
    }
    if (b == settings_.s[3]) {
        RunCommand(std::exchange(commandLine_, {}));
    } else if (b == settings_.s[5]) {
        if (commandLine_.size() > 2) commandLine_.pop_back();
    } else if (b >= 32) {
        commandLine_ += char(b);
        if (commandLine_.size() > 255) {
            commandLine_.clear();
            Log("door> (a command line over 255 characters)");
            SendReply({Result::Error});
        }
    }
}

void ModemServer::RunCommand(const std::string& line) {
    Log("door> " + Printable(line));
    lastCommand_ = line;
    const CommandEffect effect = RunCommandLine(settings_, std::string_view(line).substr(2));
    for (const std::string& info : effect.info) {
        Log("modem> " + info);
        SendDoorData(FormatInfo(settings_, info));
    }
    if (effect.final == Result::Error) return SendReply({Result::Error});
    if (effect.hangup) {
        if (mode_ == Mode::Online) EndCall("hung up by command", false);
        if (offHook_) Log("modem: on hook");
        offHook_ = false;
    }
    if (effect.offHook && !offHook_) {
        offHook_ = true;
        Log("modem: off hook");
    }
    if (effect.dial) {
        if (mode_ == Mode::Online) return SendReply({Result::Error});
        return StartDial(*effect.dial);
    }
    if (effect.online) {
        if (mode_ == Mode::Online) {
            onlineCommand_ = false;
            return SendReply({Result::Connect, callSpeed_});
        }
        return SendReply({Result::NoCarrier});
    }
    SendReply({Result::Ok});
}

void ModemServer::SendReply(Reply reply) {
    const std::string text = FormatReply(settings_, reply);
    if (text.empty()) {
        Log("modem> (" + WordReply(reply) + " not shown)");
        return;
    }
    if (settings_.verbose) {
        Log("modem> " + WordReply(*ApplyExtended(settings_.extended, reply)));
    } else {
        Log("modem> " + std::to_string(NumericCode(*ApplyExtended(settings_.extended, reply))) +
            " (" + WordReply(*ApplyExtended(settings_.extended, reply)) + ")");
    }
    SendDoorData(text);
}

// ---- The telephone line ----

void ModemServer::SendOutcomeReply(const Outcome& outcome) {
    if (!outcome.replyText) return SendReply(outcome.reply);
    Log("modem> \"" + Printable(*outcome.replyText) + "\" (from the phone book, for " +
        WordReply(outcome.reply) + ")");
    SendDoorData(*outcome.replyText);
}

void ModemServer::StartDial(const std::string& dialString) {
    const Outcome* found = NextOutcome(config_.book, dialString);
    dialOutcome_ = found ? *found : Outcome{};
    const std::string digits = DigitsOf(dialString);
    const int attempt = found ? config_.book.attempts[digits] : 0;
    Log("dial: " + (digits.empty() ? std::string("(no number)") : digits) +
        (found ? ", call " + std::to_string(attempt) + " to it: " : ", not in the phone book: ") +
        Describe(dialOutcome_));
    mode_ = Mode::Dialing;
    offHook_ = false;
    ringsLeft_ = dialOutcome_.rings;
    dialDeadline_ = Clock::now() + std::chrono::milliseconds(dialOutcome_.delayMs);
}

void ModemServer::DialTimer() {
    if (ringsLeft_ > 0) {
        --ringsLeft_;
        SendReply({Result::Ringing});
        dialDeadline_ = Clock::now() + std::chrono::milliseconds(dialOutcome_.delayMs);
        return;
    }
    dialDeadline_.reset();
    if (dialOutcome_.silent) return;  // dialing until a key or DTR stops it
    if (dialOutcome_.reply.result == Result::Connect) return StartCall(dialOutcome_, true);
    mode_ = Mode::Command;
    SendOutcomeReply(dialOutcome_);
}

void ModemServer::WatchEscape(uint8_t b, Clock::time_point now) {
    const auto guard = std::chrono::milliseconds(20 * settings_.s[12]);
    const bool isEscape = settings_.s[2] <= 127 && b == settings_.s[2];
    const bool quietBefore = now - lastDoorData_ >= guard;
    lastDoorData_ = now;
    if (isEscape &&
        ((escapeCount_ == 0 && quietBefore) || (escapeCount_ > 0 && escapeCount_ < 3))) {
        if (++escapeCount_ == 3) escapeDeadline_ = now + guard;
        return;
    }
    escapeCount_ = 0;
    escapeDeadline_.reset();
}

void ModemServer::EscapeTimer() {
    escapeDeadline_.reset();
    escapeCount_ = 0;
    if (mode_ != Mode::Online || onlineCommand_) return;
    onlineCommand_ = true;
    Log("modem: escape; command mode, the call stays up");
    SendReply({Result::Ok});
}

void ModemServer::AbortDial(const char* why) {
    Log(std::string("dial: stopped, ") + why);
    mode_ = Mode::Command;
    dialDeadline_.reset();
    if (!dialOutcome_.silent) SendReply({Result::NoCarrier});
}

ScriptHooks ModemServer::Hooks() {
    ScriptHooks hooks;
    hooks.send = [this](std::string_view bytes) { CallerData(bytes); };
    hooks.hangup = [this] { hangupRequested_ = true; };
    hooks.disconnect = [this] { disconnectRequested_ = true; };
    hooks.cts = [this](bool on) {
        cts_ = on;
        UpdateModemState();
    };
    hooks.log = [this](const std::string& line) { Log(line); };
    return hooks;
}

void ModemServer::StartCall(const Outcome& outcome, bool fromDial) {
    mode_ = Mode::Online;
    onlineCommand_ = false;
    dialDeadline_.reset();
    callSpeed_ = outcome.reply.speed;
    lastDoorData_ = Clock::now();
    escapeCount_ = 0;
    escapeDeadline_.reset();
    caller_ = outcome.caller;
    hangupRequested_ = false;
    if (fromDial) SendOutcomeReply(outcome);
    Log("call: carrier on" + (callSpeed_ ? " at " + std::to_string(callSpeed_) : std::string()) +
        ", " + CallerText(outcome));
    if (caller_ == CallerKind::Script) {
        script_ = std::make_unique<ScriptRunner>(outcome.script, Hooks());
        if (doorFd_ >= 0) {
            script_->Start(Clock::now());
            CheckScript();
        } else {
            scriptPending_ = true;  // the caller waits for the door to come on line
        }
    } else if (caller_ == CallerKind::Human) {
        if (personFd_ >= 0) {
            SendPerson("\r\n*** modemsim: the door is on line; you are the caller ***\r\n");
        } else {
            Log("call: nobody on the caller port yet");
        }
    }
    UpdateModemState();
}

void ModemServer::EndCall(const std::string& why, bool tellDoor) {
    if (mode_ != Mode::Online) return;
    Log("call: carrier off, " + why);
    mode_ = Mode::Command;
    onlineCommand_ = false;
    offHook_ = false;
    script_.reset();
    scriptPending_ = false;
    hangupRequested_ = false;
    if (caller_ == CallerKind::Human && personFd_ >= 0)
        SendPerson("\r\n*** modemsim: the call has ended ***\r\n");
    caller_ = CallerKind::None;
    personPending_.clear();
    escapeDeadline_.reset();
    cts_ = true;
    if (tellDoor) SendReply({Result::NoCarrier});
    UpdateModemState();
}

void ModemServer::CheckScript() {
    if (disconnectRequested_) {
        disconnectRequested_ = false;
        if (doorFd_ >= 0) DoorClosed("cut by the caller script");
    }
    if (!script_) return;
    if (script_->state() == ScriptRunner::State::Failed) {
        scriptFailed_ = true;
        EndCall("the caller hung up after the script failed", true);
    } else if (hangupRequested_) {
        EndCall("the caller hung up", true);
    }
}

void ModemServer::CallerData(std::string_view bytes) {
    if (mode_ != Mode::Online) return;
    if (config_.trace) Log("data caller> " + Printable(bytes));
    SendDoorData(bytes);
}

void ModemServer::ToCaller(std::string_view bytes) {
    if (config_.trace) Log("data door> " + Printable(bytes));
    if (caller_ == CallerKind::Script && script_) {
        script_->OnDoorData(bytes, Clock::now());
        CheckScript();
    } else if (caller_ == CallerKind::Human) {
        if (personFd_ >= 0) {
            SendPerson(bytes);
        } else if (personPending_.size() < 65536) {
            personPending_.append(bytes);
        }
    }
}

// ---- The caller port ----

void ModemServer::AcceptPerson() {
    const int fd = accept4(callerListenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (personFd_ >= 0) {
        const char busy[] = "modemsim: someone else is the caller already\r\n";
        (void)!send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
        close(fd);
        return;
    }
    personFd_ = fd;
    personOut_.clear();
    personDecoder_ = TelnetDecoder{};
    personDecoder_.onCommand = [this](uint8_t, uint8_t) { personTelnet_ = true; };
    personDecoder_.onSubnegotiation = [this](const std::vector<uint8_t>&) { personTelnet_ = true; };
    personTelnet_ = false;
    personLastCr_ = false;
    Log("caller port: a person connected");
    const bool onLine = mode_ == Mode::Online && caller_ == CallerKind::Human;
    SendPerson(onLine ? "*** modemsim: the door is on line; you are the caller ***\r\n"
                      : "*** modemsim: no call for you yet; stay connected ***\r\n");
    if (onLine) SendPerson(std::exchange(personPending_, {}));
}

void ModemServer::PersonReadable() {
    uint8_t buffer[4096];
    const ssize_t n = read(personFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return PersonClosed();
    std::string keys;
    personDecoder_.onData = [this, &keys](uint8_t b) {
        // A terminal sends Enter as CR LF, CR NUL or a bare LF; the door wants CR.
        if ((b == '\n' || b == 0) && personLastCr_) {
            personLastCr_ = false;
            return;
        }
        if (b == '\n') b = '\r';
        personLastCr_ = b == '\r';
        keys += char(b);
    };
    personDecoder_.Feed(buffer, size_t(n));
    personDecoder_.onData = nullptr;
    if (mode_ == Mode::Online && caller_ == CallerKind::Human) CallerData(keys);
}

void ModemServer::PersonClosed() {
    close(personFd_);
    personFd_ = -1;
    personOut_.clear();
    Log("caller port: the person left");
    if (mode_ == Mode::Online && caller_ == CallerKind::Human)
        EndCall("the person on the caller port hung up", true);
}

void ModemServer::SendPerson(std::string_view bytes) {
    if (personFd_ < 0) return;
    // A terminal that stops reading loses output rather than the modem its memory.
    if (personOut_.size() > (1 << 20)) return;
    personOut_ += personTelnet_ ? TelnetEscape(bytes) : std::string(bytes);
    FlushPerson();
}

void ModemServer::FlushPerson() {
    if (personFd_ >= 0 && !Flush(personFd_, personOut_)) PersonClosed();
}

}  // namespace modemsim
