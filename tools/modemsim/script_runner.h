// Runs one caller script during a call: answers the door's texts, types keys, pauses, and hands
// the call to an outside program for a file transfer. Driven by the modem's event loop through
// its descriptors and deadline; it never blocks.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/caller_script.h"

namespace modemsim {

using Clock = std::chrono::steady_clock;

// What a script does to the call around it.
struct ScriptHooks {
    std::function<void(std::string_view bytes)> send;  // bytes to the door
    std::function<void()> hangup;                      // the caller hangs up
    std::function<void()> disconnect;                  // the door's connection is cut
    std::function<void(bool on)> cts;
    std::function<void(const std::string& line)> log;
};

class ScriptRunner {
public:
    enum class State { Running, Done, Failed };

    ScriptRunner(std::shared_ptr<const CallerScript> script, ScriptHooks hooks);
    ~ScriptRunner();  // ends a program still running
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void Start(Clock::time_point now);
    // Bytes the door sent to the caller.
    void OnDoorData(std::string_view bytes, Clock::time_point now);
    // Time has passed: time-outs and pauses.
    void OnTime(Clock::time_point now);

    // The descriptors to watch while a program runs, and the events seen on them.
    void AddPollFds(std::vector<pollfd>& fds) const;
    void OnPoll(const std::vector<pollfd>& fds, Clock::time_point now);
    // When OnTime next has something to do.
    std::optional<Clock::time_point> Deadline() const;

    State state() const { return state_; }
    const std::string& name() const { return script_->name; }

private:
    void Advance(Clock::time_point now);
    // Does a scheduled step (or a Hangup, Disconnect, Cts or Log step of the script).
    void DoAside(const ScriptStep& step, StepKind kind);
    bool StartProgram(const ScriptStep& step);
    void ProgramEnded(int status, Clock::time_point now);
    void StopProgram();
    void Fail(const std::string& why);
    std::string Where() const;

    std::shared_ptr<const CallerScript> script_;
    ScriptHooks hooks_;
    State state_ = State::Running;
    size_t step_ = 0;
    bool waiting_ = false;  // on the current step's expect, pause or program
    Clock::time_point deadline_{};
    std::string heard_;    // door output not yet matched by an expect
    std::string workDir_;  // where programs run

    pid_t child_ = -1;
    int childFd_ = -1;   // our end of the program's standard input and output
    int childPid_ = -1;  // pidfd of the program: readable when it has ended
    std::string toChild_;

    // Steps a later step scheduled, with when they are due.
    std::vector<std::pair<Clock::time_point, ScriptStep>> scheduled_;
    bool ctsOff_ = false;
    size_t bytesWhileCtsOff_ = 0;  // door bytes heard since CTS went off
};

}  // namespace modemsim
