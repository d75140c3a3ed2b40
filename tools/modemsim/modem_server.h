// The simulated modem: an RFC 2217 port for the door on one side, the telephone line with its
// phone book, scripted callers and the caller port for a person on the other, and the Hayes
// command interpreter in between. One thread runs it all from one poll loop.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/at_commands.h"
#include "modemsim/event_log.h"
#include "modemsim/phone_book.h"
#include "modemsim/script_runner.h"
#include "modemsim/telnet_codec.h"

namespace modemsim {

struct ServerConfig {
    uint16_t port = 0;                   // 0: any free port
    std::optional<uint16_t> callerPort;  // the person's port, when wanted (0: any)
    std::optional<Outcome> startCall;    // a call already up when the modem starts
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
    enum class Mode { Command, Dialing, Online };

    // Door side.
    void AcceptDoor();
    void DoorReadable();
    void DoorClosed(const char* why);
    void SendDoorRaw(std::string_view bytes);
    void SendDoorData(std::string_view bytes);
    void FlushDoor();
    void DoorCommand(uint8_t verb, uint8_t option);
    void DoorSubnegotiation(const std::vector<uint8_t>& payload);
    void ComPortReply(uint8_t command, const std::vector<uint8_t>& params);
    void SetDtr(bool on);
    void UpdateModemState();
    uint8_t ModemState() const;

    // Command mode.
    void DoorByte(uint8_t b);
    void CommandByte(uint8_t b);
    void RunCommand(const std::string& line);
    void SendReply(Reply reply);
    void SendOutcomeReply(const Outcome& outcome);

    // The telephone line.
    void StartDial(const std::string& dialString);
    void DialTimer();
    void WatchEscape(uint8_t b, Clock::time_point now);
    void EscapeTimer();
    void AbortDial(const char* why);
    void StartCall(const Outcome& outcome, bool fromDial);
    void EndCall(const std::string& why, bool tellDoor);
    void CallerData(std::string_view bytes);
    void ToCaller(std::string_view bytes);
    void CheckScript();
    ScriptHooks Hooks();

    // Caller port.
    void AcceptPerson();
    void PersonReadable();
    void PersonClosed();
    void SendPerson(std::string_view bytes);
    void FlushPerson();

    void Log(const std::string& text) { log_.Line(text); }
    std::optional<Clock::time_point> NextDeadline() const;

    ServerConfig config_;
    EventLog& log_;
    int wake_[2] = {-1, -1};
    int listenFd_ = -1;
    int callerListenFd_ = -1;
    uint16_t doorPort_ = 0;
    uint16_t callerPortNumber_ = 0;
    bool stop_ = false;
    bool scriptFailed_ = false;

    // The door's connection and what its Telnet side has agreed.
    int doorFd_ = -1;
    bool doorEverConnected_ = false;
    std::string doorOut_;
    TelnetDecoder doorDecoder_;
    bool sentWill_[256] = {};  // options we have offered or agreed to
    bool sentDo_[256] = {};    // options we have asked for or agreed to
    bool sentWont_[256] = {};  // refusals, sent once each so negotiation cannot loop
    bool sentDont_[256] = {};
    bool comPort_ = false;
    uint8_t stateMask_ = 255;
    std::optional<uint8_t> stateSent_;
    std::optional<uint8_t> stateLogged_;
    uint32_t baud_ = 0;
    uint8_t dataSize_ = 8, parity_ = 1, stopSize_ = 1;
    bool dtr_ = true, rts_ = true;

    // The modem.
    ModemSettings settings_ = FactorySettings();
    Mode mode_ = Mode::Command;
    bool onlineCommand_ = false;  // in a call, but taking commands (DTR dropped with &D1)
    bool offHook_ = false;
    std::string commandLine_;
    std::string lastCommand_;
    bool cts_ = true;

    // Dialing.
    Outcome dialOutcome_;
    int ringsLeft_ = 0;
    std::optional<Clock::time_point> dialDeadline_;

    // The escape to command mode during a call: a guard time of silence, three escape
    // characters, and a guard time of silence again.
    Clock::time_point lastDoorData_{};
    int escapeCount_ = 0;
    std::optional<Clock::time_point> escapeDeadline_;

    // The call.
    unsigned callSpeed_ = 0;
    CallerKind caller_ = CallerKind::None;
    std::unique_ptr<ScriptRunner> script_;
    bool scriptPending_ = false;  // the call the modem started in waits for the door
    bool hangupRequested_ = false;
    bool disconnectRequested_ = false;

    // The person on the caller port.
    int personFd_ = -1;
    std::string personOut_;
    TelnetDecoder personDecoder_;
    bool personTelnet_ = false;
    bool personLastCr_ = false;
    std::string personPending_;  // the door's output before anyone took the caller port
};

}  // namespace modemsim
