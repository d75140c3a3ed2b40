// The Hayes modem: command mode, dialing by the phone book, the escape, DTR and the carrier.
#include "modemsim/hayes_modem.h"

#include <algorithm>
#include <utility>

#include "modemsim/script_text.h"

namespace modemsim {

namespace {

// Runs the modem as a state machine that is in command mode, dialing or online. The door's bytes
// come in through FromDoor and go to the caller during a call, otherwise to the command
// interpreter; replies, data and call events leave through the callbacks in events_. A dial
// command takes an outcome from the phone book and sets a deadline, after which DialTimer plays
// the rings and then starts the call or sends the result. The escape or a DTR drop can bring back
// commands while the call stays up, which is Online with onlineCommand_ set. Time passes only
// through OnTime, so the owner has to call it when Deadline is due.
std::string Describe(const Outcome& o) {
    std::string text;
    for (int i = 0; i < o.rings; ++i) text += "RINGING, ";
    if (o.silent) return text + "silence";
    text += WordReply(o.reply);
    if (o.reply.result == Result::Connect) text += ", " + CallerText(o);
    return text;
}

}  // namespace

// A Script outcome must carry its script, since the pointer is followed without a test.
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

HayesModem::HayesModem(PhoneBook& book, const std::string& init, EventLog& log, ModemEvents events)
    : book_(book), log_(log), events_(std::move(events)) {
    // settings_ already holds the factory settings here, so init changes them. The returned effect
    // is not used, so a dial or hook command in init is not acted on.
    if (!init.empty()) RunCommandLine(settings_, init);
}

void HayesModem::FromDoor(std::string_view data, Clock::time_point now) {
    // Bytes for the caller go on in runs; the rest are taken one by one, since a command can
    // change the mode in the middle of a read.
    std::string run;
    for (char c : data) {
        // Tested anew for each byte: if "ATO", CR and "hi" arrive in one read, the CR puts the
        // modem back online and "hi" goes to the caller.
        if (mode_ == Mode::Online && !onlineCommand_) {
            // Watching does not hold anything back, so the escape characters reach the caller too.
            WatchEscape(uint8_t(c), now);
            run += c;
            continue;
        }
        if (!run.empty()) events_.toCaller(std::exchange(run, {}));
        DoorByte(uint8_t(c));
    }
    if (!run.empty()) events_.toCaller(run);
}

// DTR going on is only noted. When it drops, dtrMode decides: 0 ignores it, 1 goes to command mode
// and keeps the call, 2 hangs up, and 3 hangs up and restores the factory settings.
void HayesModem::DtrChanged(bool on) {
    dtr_ = on;
    if (on) return;
    const int mode = settings_.dtrMode;
    if (mode_ == Mode::Online) {
        if (mode == 1 && !onlineCommand_) {
            onlineCommand_ = true;
            Log("modem: command mode, the call stays up");
            SendReply({Result::Ok});
        } else if (mode >= 2) {
            // Comes before the settings are reset, so NO CARRIER still goes out in the form the
            // door had chosen.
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

// Gives the earlier of the two deadlines, or nothing when neither is set, as in a silent dial
// whose rings are over.
std::optional<Clock::time_point> HayesModem::Deadline() const {
    if (dialDeadline_ && escapeDeadline_) return std::min(*dialDeadline_, *escapeDeadline_);
    return dialDeadline_ ? dialDeadline_ : escapeDeadline_;
}

void HayesModem::OnTime(Clock::time_point now) {
    if (dialDeadline_ && now >= *dialDeadline_) DialTimer();
    if (escapeDeadline_ && now >= *escapeDeadline_) EscapeTimer();
}

// ---- Command mode ----

void HayesModem::DoorByte(uint8_t b) {
    // The key that stops a dial is used up by that: it is neither echoed nor taken as the start of
    // a command.
    if (mode_ == Mode::Dialing) {
        // Any key but the end of the dial command's own line stops the dialing.
        if (b != '\r' && b != '\n') AbortDial("a key was pressed");
        return;
    }
    CommandByte(b);
}

void HayesModem::CommandByte(uint8_t b) {
    // With DTR off a modem that watches DTR takes no commands.
    if (!dtr_ && settings_.dtrMode >= 2) return;
    // The echo goes out before the byte is acted on, so a command's echo precedes its reply.
    if (settings_.echo) events_.toDoor(std::string(1, char(b)));
    const bool isA = b == 'A' || b == 'a';
    // Until an A arrives, whatever else comes in is dropped, including the LF of a CR LF line end.
    if (commandLine_.empty()) {
        if (isA) commandLine_ = char(b);
        return;
    }
    if (commandLine_.size() == 1) {
        if (b == 'T' || b == 't') {
            commandLine_ += char(b);
        } else if (b == '/') {
            // A/ runs as soon as the slash arrives, without waiting for a CR.
            commandLine_.clear();
            if (!lastCommand_.empty()) RunCommand(lastCommand_);
        } else {
            // A second A may be the real start, so "AAT" still begins a command; another character
            // starts the search over.
            commandLine_ = isA ? std::string(1, char(b)) : std::string();
        }
        return;
    }
    if (b == settings_.s[3]) {
        RunCommand(std::exchange(commandLine_, {}));
    } else if (b == settings_.s[5]) {
        // Rubbing out stops at the AT, which stays in the line.
        if (commandLine_.size() > 2) commandLine_.pop_back();
    } else if (b >= 32) {
        commandLine_ += char(b);
        // The count includes the AT. The 256th character discards the line and sends ERROR without
        // waiting for its end.
        if (commandLine_.size() > 255) {
            commandLine_.clear();
            Log("door> (a command line over 255 characters)");
            SendReply({Result::Error});
        }
    }
}

// line must begin with the two characters of AT, which are cut off before it is interpreted. Info
// lines go out first, then one final reply, except that a dial replies later from its timer.
void HayesModem::RunCommand(const std::string& line) {
    Log("door> " + Printable(line));
    // For A/, line is lastCommand_ itself; assigning a string to itself leaves it intact.
    lastCommand_ = line;
    const CommandEffect effect = RunCommandLine(settings_, std::string_view(line).substr(2));
    for (const std::string& info : effect.info) {
        Log("modem> " + info);
        events_.toDoor(FormatInfo(settings_, info));
    }
    // Leaves before any hang-up, hook, dial or online effect is acted on.
    if (effect.final == Result::Error) return SendReply({Result::Error});
    if (effect.hangup) {
        // Hanging up comes before the dial check, so a line that does both finds the modem out of
        // the call. The door gets no NO CARRIER, since the command has its own reply.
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

void HayesModem::SendReply(Reply reply) {
    const std::string text = FormatReply(settings_, reply);
    if (text.empty()) {
        Log("modem> (" + WordReply(reply) + " not shown)");
        return;
    }
    // Following this without a test relies on ApplyExtended giving a reply whenever FormatReply
    // gave text.
    const Reply shown = *ApplyExtended(settings_.extended, reply);
    if (settings_.verbose) {
        Log("modem> " + WordReply(shown));
    } else {
        Log("modem> " + std::to_string(NumericCode(shown)) + " (" + WordReply(shown) + ")");
    }
    events_.toDoor(text);
}

// ---- The telephone line ----

void HayesModem::SendOutcomeReply(const Outcome& outcome) {
    // A text from the phone book goes out exactly as written, past FormatReply, so the door's
    // reply settings do not affect it.
    if (!outcome.replyText) return SendReply(outcome.reply);
    Log("modem> \"" + Printable(*outcome.replyText) + "\" (from the phone book, for " +
        WordReply(outcome.reply) + ")");
    events_.toDoor(*outcome.replyText);
}

void HayesModem::StartDial(const std::string& dialString) {
    const Outcome* found = NextOutcome(book_, dialString);
    // The outcome is copied, since the timers use it long after this call. An unknown number gets
    // a default Outcome.
    dialOutcome_ = found ? *found : Outcome{};
    const std::string digits = DigitsOf(dialString);
    const int attempt = found ? book_.attempts[digits] : 0;
    Log("dial: " + (digits.empty() ? std::string("(no number)") : digits) +
        (found ? ", call " + std::to_string(attempt) + " to it: " : ", not in the phone book: ") +
        Describe(dialOutcome_));
    mode_ = Mode::Dialing;
    offHook_ = false;
    ringsLeft_ = dialOutcome_.rings;
    // The delay applies before each ring and again before the result: with 2 rings and 3000 ms,
    // RINGING comes at 3 and 6 seconds and the result at 9.
    dialDeadline_ = Clock::now() + std::chrono::milliseconds(dialOutcome_.delayMs);
}

std::string HayesModem::Activity() const {
    if (mode_ == Mode::Online) return "the door is in a call";
    if (mode_ != Mode::Dialing) return "the door has hung up and has not dialled yet";
    // Fewer rings left than planned means that at least one has been sent.
    if (ringsLeft_ < dialOutcome_.rings) return "the door has dialled; the line is ringing";
    return "the door is dialling";
}

void HayesModem::DialTimer() {
    if (ringsLeft_ > 0) {
        --ringsLeft_;
        SendReply({Result::Ringing});
        dialDeadline_ = Clock::now() + std::chrono::milliseconds(dialOutcome_.delayMs);
        return;
    }
    dialDeadline_.reset();
    // The mode stays Dialing with no deadline set, so time alone does not end it.
    if (dialOutcome_.silent) return;  // dialing until a key or DTR stops it
    if (dialOutcome_.reply.result == Result::Connect) return StartCall(dialOutcome_, true);
    mode_ = Mode::Command;
    SendOutcomeReply(dialOutcome_);
}

void HayesModem::AbortDial(const char* why) {
    Log(std::string("dial: stopped, ") + why);
    mode_ = Mode::Command;
    dialDeadline_.reset();
    // A silent outcome stays silent even when it is stopped.
    if (!dialOutcome_.silent) SendReply({Result::NoCarrier});
}

void HayesModem::WatchEscape(uint8_t b, Clock::time_point now) {
    // S12 counts fiftieths of a second, so 50 gives a guard time of 1000 ms.
    const auto guard = std::chrono::milliseconds(20 * settings_.s[12]);
    const bool isEscape = settings_.s[2] <= 127 && b == settings_.s[2];
    // Has to be worked out before lastDoorData_ is overwritten with the present time.
    const bool quietBefore = now - lastDoorData_ >= guard;
    lastDoorData_ = now;
    // Only the first escape character needs silence before it. A fourth one fails this test and
    // falls through to the reset, so "++++" is not an escape.
    if (isEscape &&
        ((escapeCount_ == 0 && quietBefore) || (escapeCount_ > 0 && escapeCount_ < 3))) {
        if (++escapeCount_ == 3) escapeDeadline_ = now + guard;
        return;
    }
    escapeCount_ = 0;
    escapeDeadline_.reset();
}

void HayesModem::EscapeTimer() {
    escapeDeadline_.reset();
    escapeCount_ = 0;
    // DTR may have dropped during the guard time and already switched to command mode; without
    // this test the door would get a second OK.
    if (mode_ != Mode::Online || onlineCommand_) return;
    onlineCommand_ = true;
    Log("modem: escape; command mode, the call stays up");
    SendReply({Result::Ok});
}

// ---- The call ----

void HayesModem::StartCall(const Outcome& outcome, bool fromDial) {
    mode_ = Mode::Online;
    onlineCommand_ = false;
    dialDeadline_.reset();
    callSpeed_ = outcome.reply.speed;
    // Counts the start of the call as data, so an escape needs a full guard time of silence after
    // it.
    lastDoorData_ = Clock::now();
    escapeCount_ = 0;
    escapeDeadline_.reset();
    // CONNECT goes out before callUp, ahead of anything the caller may send.
    if (fromDial) SendOutcomeReply(outcome);
    Log("call: carrier on" + (callSpeed_ ? " at " + std::to_string(callSpeed_) : std::string()) +
        ", " + CallerText(outcome));
    events_.callUp(outcome);
    events_.linesChanged();
}

void HayesModem::EndCall(const std::string& why, bool tellDoor) {
    // Makes a repeated call harmless: the carrier is reported gone once for each call.
    if (mode_ != Mode::Online) return;
    Log("call: carrier off, " + why);
    // The state is changed before the callbacks run, so one that asks inCall() gets the new
    // answer.
    mode_ = Mode::Command;
    onlineCommand_ = false;
    offHook_ = false;
    escapeDeadline_.reset();
    events_.callDown();
    if (tellDoor) SendReply({Result::NoCarrier});
    events_.linesChanged();
}

}  // namespace modemsim
