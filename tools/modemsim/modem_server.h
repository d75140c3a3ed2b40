// The simulated modem: the door's RFC 2217 port on one side, the call with its caller (a
// script, or a person on the caller port) on the other, and the Hayes modem in between. One
// thread runs them all from one poll loop; this file only wires them together.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "modemsim/call.h"
#include "modemsim/caller_port.h"
#include "modemsim/event_log.h"
#include "modemsim/hayes_modem.h"
#include "modemsim/phone_book.h"
#include "modemsim/rfc2217_port.h"
#include "platform/host/unique_fd.h"

namespace modemsim {

struct ServerConfig {
    uint16_t port = 0;                                  // 0: any free port
    std::optional<uint16_t> callerPort;                 // the person's port, when wanted (0: any)
    CallerCharset callerCharset = CallerCharset::Utf8;  // what the person's terminal shows
    std::optional<Outcome> startCall;                   // a call already up when the modem starts
    PhoneBook book;
    bool once = false;   // end when the first door connection closes
    bool trace = false;  // log the call's data as well
    std::string init;    // commands (without AT) applied to the factory settings at start
};

class ModemServer {
public:
    ModemServer(ServerConfig config, EventLog& log);
    ~ModemServer();
    ModemServer(const ModemServer&) = delete;
    ModemServer& operator=(const ModemServer&) = delete;

    // Opens the listening ports on 127.0.0.1.
    bool Listen(std::string& error);
    uint16_t DoorPort() const { return doorPort_; }
    uint16_t CallerPort() const { return callerPortNumber_; }

    // Serves until Stop or, with once, the end of the first door connection. Answers 0, or 1
    // when a caller script failed.
    int Run();
    // Ends Run from any thread or a signal handler.
    void Stop();

private:
    void AcceptDoor();
    void AcceptPerson();
    // The door's data in a call, on its way to the caller.
    void ToCaller(std::string_view bytes);
    // The caller's data, on its way to the door.
    void CallerData(std::string_view bytes);
    uint8_t ModemState() const;
    std::optional<Clock::time_point> NextDeadline() const;
    void Log(const std::string& text) { log_.Line(text); }

    ServerConfig config_;
    EventLog& log_;
    PipeEnds wake_;
    UniqueFd listenFd_;
    UniqueFd callerListenFd_;
    uint16_t doorPort_ = 0;
    uint16_t callerPortNumber_ = 0;
    bool stop_ = false;
    bool doorEverConnected_ = false;

    Rfc2217Port port_;
    HayesModem modem_;
    std::unique_ptr<modemsim::CallerPort> person_;  // with a caller port only
    Call call_;
};

}  // namespace modemsim
