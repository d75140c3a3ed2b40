// The call's far end: which caller it is, what reaches him, and what he does to the call.
#include "modemsim/call.h"

#include <utility>

namespace modemsim {

namespace {

// Plays the far end of a call and passes bytes between the door and whoever is calling. Begin
// takes the caller from the outcome: a script gets a ScriptRunner, started at once or by
// DoorConnected, while a person is reached through the caller port. The door's output comes in
// through FromDoor, and answers leave through events_. A script's wish to hang up or cut the line
// is only noted in a flag, so CheckScript has to follow each step that lets the script run. End
// clears the state of the call, after which the person may be kept waiting for another.
constexpr char kOnLine[] = "*** modemsim: the door is on line; you are the caller ***\r\n";
// Tested before appending, so the last piece may overshoot: with 65,000 bytes held, 4,096 more are
// still taken, and later output is dropped. The earliest output is what is kept.
constexpr size_t kMaxPending = 65536;

}  // namespace

Call::Call(EventLog& log, CallerPort* person, bool personCalledAgain, CallEvents events)
    : log_(log),
      person_(person),
      personCalledAgain_(personCalledAgain),
      events_(std::move(events)) {}

Call::~Call() = default;

// The hooks capture this, so the runner must not outlive the Call that owns it. Hang-up and
// disconnect only set flags, because acting on them inside a hook could lead to End, which
// destroys the runner while it is still executing.
ScriptHooks Call::Hooks() {
    ScriptHooks hooks;
    hooks.send = [this](std::string_view bytes) { events_.toDoor(bytes); };
    hooks.hangup = [this] { hangupRequested_ = true; };
    hooks.disconnect = [this] { disconnectRequested_ = true; };
    hooks.cts = [this](bool on) {
        cts_ = on;
        events_.linesChanged();
    };
    hooks.log = [this](const std::string& line) { Log(line); };
    return hooks;
}

void Call::Begin(const Outcome& outcome, bool doorOnLine, Clock::time_point now) {
    caller_ = outcome.caller;
    nextWaitNotice_.reset();
    // A request left from an earlier call must not end this one.
    hangupRequested_ = false;
    if (caller_ == CallerKind::Script) {
        script_ = std::make_unique<ScriptRunner>(outcome.script, Hooks());
        if (doorOnLine) {
            script_->Start(now);
            CheckScript();
        } else {
            scriptPending_ = true;  // the caller waits for the door to come on line
        }
    } else if (caller_ == CallerKind::Human) {
        if (person_ && person_->connected()) {
            person_->Say(std::string("\r\n") + kOnLine);
        } else {
            Log("call: nobody on the caller port yet");
        }
    }
}

void Call::DoorConnected(Clock::time_point now) {
    // The pending flag lets the script start once; a door that connects again during the call does
    // not restart it.
    if (script_ && scriptPending_) {
        scriptPending_ = false;
        script_->Start(now);
        CheckScript();
    }
}

void Call::End(bool doorOnLine) {
    script_.reset();
    scriptPending_ = false;
    hangupRequested_ = false;
    // Needs caller_ as it was during the call, so this has to come before the reset to None below.
    if (caller_ == CallerKind::Human && person_ && person_->connected()) {
        if (doorOnLine && personCalledAgain_) {
            person_->Say(
                "\r\n*** modemsim: the door has hung up; stay connected, it may call you back "
                "***\r\n");
            // The notice is armed only when the callback is set, since OnTime calls it without a
            // check and an empty std::function throws.
            if (events_.waitNotice) nextWaitNotice_ = Clock::now() + kWaitNoticeEvery;
        } else {
            person_->Hangup("\r\n*** modemsim: the call has ended ***\r\n");
        }
    }
    caller_ = CallerKind::None;
    personPending_.clear();
    // CTS held low by a script does not carry over into the next call.
    cts_ = true;
}

// With a scripted call still up, a person on the port stays connected; he is sent away when no
// call is up or when he is the caller himself.
void Call::DoorLeft(bool callUp) {
    nextWaitNotice_.reset();
    // The person waits for nothing more: no door is left to talk to or to call him back.
    if (person_ && person_->connected() && (!callUp || caller_ == CallerKind::Human))
        person_->Hangup("\r\n*** modemsim: the door has left the line; the call is over ***\r\n");
}

void Call::FromDoor(std::string_view bytes, Clock::time_point now) {
    if (caller_ == CallerKind::Script && script_) {
        script_->OnDoorData(bytes, now);
        CheckScript();
    } else if (caller_ == CallerKind::Human) {
        if (person_ && person_->connected()) {
            person_->FromDoor(bytes);
        } else if (personPending_.size() < kMaxPending) {
            personPending_.append(bytes);
        }
    }
}

void Call::PersonConnected() {
    if (caller_ == CallerKind::Human) {
        person_->Say(kOnLine);
        // The exchange empties the buffer, so someone who takes the port later in the same call
        // does not get the old output again.
        person_->FromDoor(std::exchange(personPending_, {}));
    } else {
        person_->Say("*** modemsim: no call for you yet; stay connected ***\r\n");
    }
}

void Call::FromPerson(std::string_view keys) {
    if (caller_ == CallerKind::Human) events_.toDoor(keys);
}

void Call::AddPollFds(std::vector<pollfd>& fds) const {
    if (script_) script_->AddPollFds(fds);
}

void Call::OnPoll(const std::vector<pollfd>& fds, Clock::time_point now) {
    if (!script_) return;
    script_->OnPoll(fds, now);
    CheckScript();
}

std::optional<Clock::time_point> Call::Deadline() const {
    std::optional<Clock::time_point> next = script_ ? script_->Deadline() : std::nullopt;
    // The earlier of the two times wins; an empty result means that neither the script nor the
    // notice needs waking.
    if (nextWaitNotice_ && (!next || *nextWaitNotice_ < *next)) next = nextWaitNotice_;
    return next;
}

void Call::OnTime(Clock::time_point now) {
    if (nextWaitNotice_ && now >= *nextWaitNotice_) {
        // Only while he is there and no call has come up for anyone yet.
        if (person_ && person_->connected() && caller_ == CallerKind::None) {
            person_->Say(events_.waitNotice());
            // Counted from now, not from the missed time: a notice due at 4 s but handled at 9 s
            // is said once, and the next is due at 13 s.
            nextWaitNotice_ = now + kWaitNoticeEvery;
        } else if (caller_ != CallerKind::None) {
            nextWaitNotice_.reset();
        } else {
            nextWaitNotice_ = now + kWaitNoticeEvery;  // he may come back to the port
        }
    }
    if (!script_) return;
    script_->OnTime(now);
    CheckScript();
}

void Call::CheckScript() {
    if (disconnectRequested_) {
        // Cleared before the callback, so a nested check does not cut the door twice.
        disconnectRequested_ = false;
        events_.cutDoor();
    }
    // Checked after cutDoor, since a callback that ends the call also destroys the script.
    if (!script_) return;
    if (script_->state() == ScriptRunner::State::Failed) {
        // Stays set for the life of the Call, so a failure in one call still shows after later
        // ones.
        scriptFailed_ = true;
        events_.hangup("the caller hung up after the script failed");
    } else if (hangupRequested_) {
        // The request is not cleared here but by End or Begin, and nothing touches script_ after
        // the callback, which may have ended the call.
        events_.hangup("the caller hung up");
    }
}

}  // namespace modemsim
