// The far end of a call once the modem's carrier is up: a caller script, the person on the
// caller port, or a caller who says nothing. It hears what the door sends, answers, and may
// hang up, cut the door's connection or hold CTS low.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/caller_port.h"
#include "modemsim/event_log.h"
#include "modemsim/phone_book.h"
#include "modemsim/script_runner.h"

namespace modemsim {

struct CallEvents {
    std::function<void(std::string_view bytes)> toDoor;  // the caller's bytes
    std::function<void(const std::string& why)> hangup;  // the caller ends the call
    std::function<void()> cutDoor;                       // the door's connection is cut
    std::function<void()> linesChanged;                  // CTS has changed
    // The notice for the person waiting on the caller port to be called back: what the door
    // is doing with the modem and how to come back. Said every kWaitNoticeEvery.
    std::function<std::string()> waitNotice;
};

// How often the person waiting for the call back hears what is going on.
inline constexpr std::chrono::seconds kWaitNoticeEvery{4};

class Call {
public:
    // person: the caller port, when the modem has one. personCalledAgain: a dial can bring
    // the person back (the phone book has a call for the caller port), so the end of a call
    // does not send him away while the door is still there to call.
    Call(EventLog& log, CallerPort* person, bool personCalledAgain, CallEvents events);
    ~Call();

    // The carrier is on; doorOnLine: the door's connection is there for a script to start.
    void Begin(const Outcome& outcome, bool doorOnLine, Clock::time_point now);
    // The door has connected: a script that waited for it starts.
    void DoorConnected(Clock::time_point now);
    // The carrier is off.
    void End(bool doorOnLine);
    // The door's connection has gone; the call may stay up.
    void DoorLeft(bool callUp);

    // What the door sends to the caller.
    void FromDoor(std::string_view bytes, Clock::time_point now);
    // A person has taken the caller port.
    void PersonConnected();
    // What the person typed.
    void FromPerson(std::string_view keys);

    bool cts() const { return cts_; }
    bool scriptFailed() const { return scriptFailed_; }
    // A person on the caller port is the caller of the call that is up.
    bool humanCaller() const { return caller_ == CallerKind::Human; }

    void AddPollFds(std::vector<pollfd>& fds) const;
    void OnPoll(const std::vector<pollfd>& fds, Clock::time_point now);
    std::optional<Clock::time_point> Deadline() const;
    void OnTime(Clock::time_point now);

private:
    ScriptHooks Hooks();
    // Acts on what the script asked for: a hang-up, a cut, or its failure.
    void CheckScript();
    void Log(const std::string& text) { log_.Line(text); }

    EventLog& log_;
    CallerPort* person_;
    const bool personCalledAgain_;
    CallEvents events_;
    CallerKind caller_ = CallerKind::None;
    std::unique_ptr<ScriptRunner> script_;
    bool scriptPending_ = false;  // the call the modem started in waits for the door
    bool scriptFailed_ = false;
    bool hangupRequested_ = false;
    bool disconnectRequested_ = false;
    bool cts_ = true;
    std::string personPending_;  // the door's output before anyone took the caller port
    // The person on the caller port waits for the call back: when he next hears about it.
    std::optional<Clock::time_point> nextWaitNotice_;
};

}  // namespace modemsim
