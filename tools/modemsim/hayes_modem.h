// The Hayes modem between the door's port and the telephone line: the AT command interpreter
// with its settings and replies, dialing by the phone book, the escape to command mode, what
// DTR does, and whether a call (the carrier) is up. Who is at the far end of the call is the
// call's business.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modemsim/at_commands.h"
#include "modemsim/event_log.h"
#include "modemsim/phone_book.h"

namespace modemsim {

using Clock = std::chrono::steady_clock;

struct ModemEvents {
    std::function<void(std::string_view bytes)> toDoor;    // replies and echo
    std::function<void(std::string_view bytes)> toCaller;  // the door's data in a call
    std::function<void(const Outcome& outcome)> callUp;    // the far end has answered
    std::function<void()> callDown;                        // the carrier has gone
    std::function<void()> linesChanged;                    // DCD may have changed
};

class HayesModem {
public:
    // init: commands (without AT) applied to the factory settings.
    HayesModem(PhoneBook& book, const std::string& init, EventLog& log, ModemEvents events);

    // The door's bytes, the Telnet taken out.
    void FromDoor(std::string_view data, Clock::time_point now);
    void DtrChanged(bool on);
    // A new door connection: its port opens with DTR on.
    void DoorConnected() { dtr_ = true; }

    void StartCall(const Outcome& outcome, bool fromDial);
    // Carrier off; tellDoor: "NO CARRIER" as well.
    void EndCall(const std::string& why, bool tellDoor);

    bool inCall() const { return mode_ == Mode::Online; }
    // What the modem is doing, in words for the person waiting to be called back: "the door
    // is dialling", "the line is ringing", or "the door has hung up and not dialled yet".
    std::string Activity() const;
    // DCD as the door sees it: the carrier, or always on with &C0.
    bool carrier() const { return settings_.carrierMode == 0 || mode_ == Mode::Online; }

    // When OnTime next has something to do: a ring, a dial's result, the escape's guard time.
    std::optional<Clock::time_point> Deadline() const;
    void OnTime(Clock::time_point now);

private:
    enum class Mode { Command, Dialing, Online };

    void DoorByte(uint8_t b);
    void CommandByte(uint8_t b);
    void RunCommand(const std::string& line);
    void SendReply(Reply reply);
    void SendOutcomeReply(const Outcome& outcome);
    void StartDial(const std::string& dialString);
    void DialTimer();
    void AbortDial(const char* why);
    void WatchEscape(uint8_t b, Clock::time_point now);
    void EscapeTimer();
    void Log(const std::string& text) { log_.Line(text); }

    PhoneBook& book_;
    EventLog& log_;
    ModemEvents events_;

    ModemSettings settings_ = FactorySettings();
    Mode mode_ = Mode::Command;
    bool onlineCommand_ = false;  // in a call, but taking commands (DTR dropped with &D1)
    bool offHook_ = false;
    bool dtr_ = true;
    std::string commandLine_;
    std::string lastCommand_;
    unsigned callSpeed_ = 0;

    // Dialing.
    Outcome dialOutcome_;
    int ringsLeft_ = 0;
    std::optional<Clock::time_point> dialDeadline_;

    // The escape to command mode during a call: a guard time of silence, three escape
    // characters, and a guard time of silence again.
    Clock::time_point lastDoorData_{};
    int escapeCount_ = 0;
    std::optional<Clock::time_point> escapeDeadline_;
};

// How the log names the far end of a call.
std::string CallerText(const Outcome& outcome);

}  // namespace modemsim
