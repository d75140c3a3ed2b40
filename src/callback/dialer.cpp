// The callback dialer. Every attempt is one cycle: reset the modem, busy it so nobody else
// calls in, wait, initialise, dial, listen. The modem's replies are read as text and judged
// by two tables, numeric and word; replies that only show the modem was not ready fall under
// the trouble rule, which gives the attempt back except every eleventh time.
//
// The cycle's checkpoints jump back to the recycle point (F1, a modem that needs resetting)
// or to the end check; the functions below return where to go instead of jumping.
#include "callback/dialer.h"

#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/nuisance.h"
#include "callback/dial_screen.h"
#include "callback/relogin.h"
#include "common/date_time.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "serial/line_report.h"
#include "serial/modem_strings.h"
#include "terminal/dialogue.h"
#include "terminal/timers.h"

namespace {

constexpr uint8_t kRedBackground = 0x40;
constexpr uint8_t kNormalForeground = 0x07;
constexpr uint8_t kWhiteOnBlack = 0x0F;
constexpr int kLineColumn = 8;
constexpr int kActivityRow = 8;
constexpr int kFeedbackRow = 13;
constexpr int kLineWidth = 65;
constexpr std::size_t kMaxResultText = 255;
// The most bytes one listening turn reads before it judges what it has.
constexpr std::size_t kReplyBytesPerTurn = 80;

// The counts and flag of DialState that belong to one run of DialBack (AttemptsExhausted,
// TroubleCharges, FreeRecycles, LineOutage) start and end it cleared.
struct DialRunScope {
    DialRunScope() { Clear(); }
    ~DialRunScope() { Clear(); }
    static void Clear() {
        Dial().AttemptsExhausted = false;
        Dial().TroubleCharges = 0;
        Dial().FreeRecycles = 0;
        Dial().LineOutage = false;
    }
};

void ChargeAttempt(DialState& dial) {
    if (dial.Attempt == 255)
        dial.AttemptsExhausted = true;
    else
        ++dial.Attempt;
}

void DialTextAttribute() {
    SetTextAttr(kRedBackground | kNormalForeground);
}

void KeysIfWaiting() {
    if (KeyPressed()) HandleDialKeys();
}

// The screen lines are the SysOp's only: written through the console, never to the modem.
void ClearLine(int row) {
    GotoXY(kLineColumn, row);
    ConsoleWrite(std::string(kLineWidth, ' '));
    GotoXY(kLineColumn, row);
}

// A long reply is cut to the line, so it cannot run over the box's frame.
void WriteOnLine(std::string_view text) {
    ConsoleWrite(text.substr(0, kLineWidth));
}

// The line's notices (an outage, its end) go to the log and the activity line.
void ShowLineNotices() {
    const std::vector<std::string> notices = LogLineNotices();
    if (notices.empty()) return;
    Dial().LineOutage = true;
    ClearLine(kActivityRow);
    WriteOnLine(notices.back());
}

void ShowFeedback(std::string_view text) {
    ClearLine(kFeedbackRow);
    WriteOnLine("Modem Result = " + std::string(text));
}

std::string AttemptResultLine(const DialState& dial) {
    return "Dial Attempt #" + IntToText(dial.Attempt) + " Modem Result=" + dial.ResultText;
}

// The whole text as one decimal number (an optional sign, then digits only).
bool ReadReplyNumber(std::string_view text, int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        if (n > 0x7FFFFFFF) return false;
    }
    value = static_cast<int32_t>(negative ? -n : n);
    return true;
}

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

void Connect(DialState& dial) {
    dial.Connected = true;
    Delay(3000);
}

// The trouble rule; an attempt is given back only above floor.
bool ApplyTroubleRule(DialState& dial, unsigned floor) {
    ++dial.TroubleCount;
    dial.Connected = false;
    if (dial.TroubleCount > 10) {
        ChargeAttempt(dial);
        dial.TroubleCount = 0;
        if (dial.TroubleCharges < 255) ++dial.TroubleCharges;
        return true;
    }
    if (dial.Attempt > floor) --dial.Attempt;
    return false;
}

// A jump back to the recycle point that no rule charges: bounded like the trouble rule's
// loop, every eleventh of the run is charged and the attempt count judged.
ReplyJump BoundedRecycle(DialState& dial) {
    if (++dial.FreeRecycles <= 10) return ReplyJump::Recycle;
    dial.FreeRecycles = 0;
    if (Door().Config.LogLevel >= 2) LogLine(AttemptResultLine(dial));
    ChargeAttempt(dial);
    return ReplyJump::EndCheck;
}

// The trouble rule followed by a jump back to the recycle point, unless the rule charged the
// attempt: then the attempt count is judged at once.
ReplyJump TroubleThenRecycle(DialState& dial) {
    return ApplyTroubleRule(dial, 1u + dial.TroubleCharges) ? ReplyJump::EndCheck
                                                            : ReplyJump::Recycle;
}

// A recycle request returns to the recycle point, an abort request goes to the end check.
bool Requested(const DialState& dial, ReplyJump& jump) {
    if (dial.RecycleRequest) {
        jump = ReplyJump::Recycle;
        return true;
    }
    if (dial.AbortRequest) {
        jump = ReplyJump::EndCheck;
        return true;
    }
    return false;
}

// Listening: waits for replies until one decides the attempt, the modem has been silent for
// the recycle time, or the SysOp steps in. Returns Recycle or EndCheck.
ReplyJump Listen(DialState& dial, int64_t& listenedMs) {
    const DoorState& door = Door();
    const ConfigRecord& config = door.Config;
    const int64_t limitMs = int64_t{config.RecycleSeconds} * 1000;
    const unsigned byteWait = door.Baud == 1200 ? 25 : door.Baud == 2400 ? 20 : 15;
    ReplyJump jump = ReplyJump::Continue;
    for (;;) {
        KeysIfWaiting();
        if (Requested(dial, jump)) return jump;
        dial.ResultText.clear();

        // The time-out counts the time spent waiting here, on the clock: a poll takes at least
        // a millisecond but how much more depends on the machine. An ESC is not looked at
        // while waiting; it takes effect after the next reply or the time-out.
        int64_t last = NowMilliseconds();
        while (com_rx_empty()) {
            DrawDialStatus();
            KeysIfWaiting();
            if (dial.RecycleRequest) return ReplyJump::Recycle;
            ShowLineNotices();
            if (dial.LineOutage && com_carrier()) {
                // The callee answered while the line was away: his CONNECT is lost, his
                // carrier is not.
                dial.ResultText = "Verdex Carrier Detect";
                if (config.LogLevel >= 2) LogLine(AttemptResultLine(dial));
                return ReplyJump::EndCheck;
            }
            // A silent modem is waited for in one sleep, up to the end of the time-out.
            WaitDeadlineIn(static_cast<unsigned>(limitMs > listenedMs ? limitMs - listenedMs : 0));
            Delay(1);
            const int64_t now = NowMilliseconds();
            if (now > last) listenedMs += now - last;
            last = now;
            dial.TimeoutCount =
                static_cast<uint16_t>(listenedMs / 5 > 0xFFFF ? 0xFFFF : listenedMs / 5);
            if (listenedMs >= limitMs) {
                const std::string seconds = IntToText(config.RecycleSeconds);
                ClearLine(kFeedbackRow);
                WriteOnLine(seconds + " second timeout... Recycling Modem...");
                dial.ResultText = seconds + " second timeout...";
                if (config.LogLevel > 1) LogLine(AttemptResultLine(dial));
                Delay(1000);
                ChargeAttempt(dial);
                return ReplyJump::EndCheck;
            }
        }

        // The wait per byte lets the rest of the reply line arrive before it is judged. A line
        // that never falls silent (a caller still sending, a modem babbling) ends the turn
        // after a reply's worth of bytes, and the SysOp's keys are seen after every byte, so
        // nothing the line sends can hold the dial stage.
        std::size_t taken = 0;
        while (!com_rx_empty() && taken < kReplyBytesPerTurn) {
            const uint8_t byte = com_get();
            ++taken;
            Delay(byteWait);
            if (byte >= 32 && byte <= 126 && dial.ResultText.size() < kMaxResultText)
                dial.ResultText += static_cast<char>(byte);
            KeysIfWaiting();
            if (dial.RecycleRequest || dial.AbortRequest) break;
        }
        com_purge_rx();

        KeysIfWaiting();
        if (Requested(dial, jump)) return jump;
        ShowFeedback(dial.ResultText);
        if (dial.ResultText.empty()) continue;  // a bare line end; the time-out keeps counting
        KeysIfWaiting();

        jump = JudgeReply(dial);
        if (jump == ReplyJump::Listen) {
            listenedMs = 0;
            dial.TimeoutCount = 0;
            continue;
        }
        if (jump != ReplyJump::Continue) return jump;

        if (!dial.Connected && com_carrier()) {
            dial.ResultText = "Verdex Carrier Detect";
            Delay(500);
        }
        DrawDialStatus();
        if (!dial.ResultText.empty() && config.LogLevel >= 2) LogLine(AttemptResultLine(dial));
        if (!dial.RecycleRequest && !dial.ResultText.empty()) ChargeAttempt(dial);
        return ReplyJump::EndCheck;
    }
}

// One cycle from the recycle point: reset, busy, wait, initialise, dial, listen.
ReplyJump RunCycle(DialState& dial) {
    const DoorState& door = Door();
    const ConfigRecord& config = door.Config;
    ReplyJump jump = ReplyJump::Continue;

    KeysIfWaiting();
    if (dial.AbortRequest) return ReplyJump::EndCheck;
    dial.RecycleRequest = false;
    ShowLineNotices();

    SendModemString(config.PreInitString.str());
    ShowFeedback(config.PreInitString.str());
    com_purge_rx();
    Delay(50);
    com_purge_tx();
    Delay(50);

    ClearLine(kActivityRow);
    WriteOnLine(PadRight("Busying Modem Until Ready to Dial...", kLineWidth));
    ShowFeedback(config.BusyString.str());
    SendModemString(config.BusyString.str());

    KeysIfWaiting();
    Delay(1000u * static_cast<unsigned>(config.WaitBeforeDial > 0 ? config.WaitBeforeDial : 0));
    dial.TimeoutCount = 0;
    int64_t listenedMs = 0;

    KeysIfWaiting();
    if (Requested(dial, jump)) return jump;

    KeysIfWaiting();
    GotoXY(kLineColumn, kActivityRow);
    WriteOnLine("Preparing Modem For Dial Sequence... Attempt #" + IntToText(dial.Attempt) +
                " of " + IntToText(config.DialAttempts));
    SendModemString(config.InitString.str());
    ShowFeedback(config.InitString.str());
    Delay(1000);
    com_purge_rx();

    KeysIfWaiting();
    KeysIfWaiting();
    if (Requested(dial, jump)) return jump;

    const std::string dialCommand = config.DialString.str() + door.Phone.str();
    SendModemString(dialCommand);
    com_put('\r');
    com_put('\n');
    ShowFeedback(dialCommand);
    // The purge between the two waits drops the modem's echo of the dial command.
    Delay(1000);
    com_purge_rx();
    Delay(1000);

    return Listen(dial, listenedMs);
}

bool DialingDone(const DialState& dial) {
    return dial.AbortRequest || dial.Connected || dial.AttemptsExhausted ||
           dial.Attempt > Door().Config.DialAttempts || com_carrier();
}

void LogModemStrings(const ConfigRecord& config) {
    LogLine("------------- Modem String Settings ------------");
    LogLine(" Modem Hang Up : " + config.HangupString.str());
    LogLine(" Modem BUSY    : " + config.BusyString.str());
    LogLine(" Modem PreInit : " + config.PreInitString.str());
    LogLine(" Modem Init    : " + config.InitString.str());
    LogLine(" Modem DIAL    : " + config.DialString.str());
    LogLine("------------------------------------------------");
}

}  // namespace

bool TroubleRule(DialState& dial) {
    // The charge at the attempt count cancels this give-back for the replies that go on.
    return ApplyTroubleRule(dial, 1);
}

ReplyJump JudgeReply(DialState& dial) {
    const std::string& text = dial.ResultText;
    int32_t number = 0;
    dial.ReplyCodeError = !ReadReplyNumber(text, number);
    if (!dial.ReplyCodeError) {
        dial.ReplyCode = static_cast<uint8_t>(number & 0xFF);
        switch (dial.ReplyCode) {
            case 0:
            case 3:
            case 7:
            case 8:
            case 9:
            case 12:
                dial.Connected = false;
                break;
            case 1:
            case 5:
            case 10:
            case 13:
            case 18:
            case 20:
            case 21:
            case 25:
                Connect(dial);
                break;
            case 2:
            case 6:
                return TroubleThenRecycle(dial);
            case 4:
                return BoundedRecycle(dial);
            case 11:
                return ReplyJump::Listen;
            default:
                break;
        }
    }

    // The word tests are case-sensitive and run in this order; "RINGING" must come before
    // the exact "RING", which is trouble.
    if (Contains(text, "RINGING")) return ReplyJump::Listen;
    if (Contains(text, "BUSY")) dial.Connected = false;
    if (Contains(text, "NO ANSWER")) dial.Connected = false;
    if (Contains(text, "VOICE")) dial.Connected = false;
    if (Contains(text, "NO CARRIER")) dial.Connected = false;
    if (Contains(text, "ERROR")) TroubleRule(dial);
    if (text == "OK") TroubleRule(dial);
    if (Contains(text, "NO DIAL")) return TroubleThenRecycle(dial);
    if (Contains(text, "CONNECT")) Connect(dial);
    if (text == "RING") return TroubleThenRecycle(dial);
    return ReplyJump::Continue;
}

void DialBack() {
    DoorState& door = Door();
    const ConfigRecord& config = door.Config;
    DialState& dial = Dial();
    const DialRunScope run;

    dial.AbortRequest = false;
    dial.Attempt = 1;
    LogLine("Started Dialing " + door.Phone.str() + " at " + TimeText() + " hours");
    HideCursor();
    DrawDialStatus();
    DialTextAttribute();
    if (config.LogLevel > 2) LogModemStrings(config);
    HangupSequence();

    ReplyJump next = ReplyJump::Continue;  // Continue: the cycle top
    for (;;) {
        if (next == ReplyJump::Continue) {
            DrawDialStatus();
            DialTextAttribute();
        }
        next = RunCycle(dial);
        if (next == ReplyJump::Recycle) continue;
        if (DialingDone(dial)) break;
        next = ReplyJump::Continue;
    }

    ShowCursor();
    SetTextAttr(kWhiteOnBlack);
    if (dial.AbortRequest) Halt(kExitSysOpAbort);
    if (!dial.Connected && com_carrier()) {
        LogLine("Call reconnected at " + TimeText() + " hours.");
        LogLine("<Error reading the Modem Result but a carrier has been detected>");
        Delay(3000);
        WelcomeBack();
        return;
    }
    if (!dial.Connected) {
        LogLine("Dial Attempts Exceeded without a CONNECT!");
        if (config.TrackNuisance) LogLine(AddNuisance(door.Phone.str()));
        Halt(kExitDialAttempts);
    }
    LogLine("Call reconnected at " + TimeText() + " hours.");
    WelcomeBack();
}

void UseCallbackDialer() {
    SetCallbackDialer(DialBack);
}
