// The door's main job end to end: modemsim carries the first call, dials the caller back
// by its phone book, and the re-login decides.
#include <gmock/gmock.h>

#include <algorithm>
#include <regex>
#include <string>

#include "platform/pc/cp437.h"
#include "programs/callback_fixture.h"

namespace {

using callback_bb::CallbackProgramTest;
using callback_bb::kCaller;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(CallbackProgramTest, CallerAnsweringTheCallbackIsValidated) {
    Prepare("CONNECT 2400 script=back.scr delay=1000");
    ASSERT_EQ(board->User(kCaller).SL, 10);
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Started Dialing 555-1212 at "));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=CONNECT 2400"));
    EXPECT_THAT(log, HasSubstr("Call reconnected at "));
    EXPECT_THAT(log, HasSubstr("Correct PASSWORD entered"));
    EXPECT_THAT(log, HasSubstr("Validated using Validation Key of [~]"));
    EXPECT_EQ(board->User(kCaller).SL, 30);
    EXPECT_THAT(modem->Log(), HasSubstr("door> ATDT555-1212"));
    // The local screen showed the dialing and the re-login.
    EXPECT_THAT(r.out, HasSubstr("Preparing Modem For Dial Sequence... Attempt #1 of 5"));
    EXPECT_THAT(r.out, HasSubstr("HOME RUN the crowd goes WILD!"));
}

// What the caller's terminal received, from modemsim's trace of the call data ("data door> "
// lines, escaped as \r, \n, \\ and \xHH), as the SysOp's transcript shows it: the colour
// screens' ANSI sequences are taken out (the local screen interprets them) and code page 437
// text above 127 becomes UTF-8.
std::string CallerReceived(const std::string& modemLog) {
    static const std::string kMark = "data door> ";
    std::string bytes;
    for (std::size_t at = modemLog.find(kMark); at != std::string::npos;
         at = modemLog.find(kMark, at)) {
        at += kMark.size();
        const std::size_t end = std::min(modemLog.find('\n', at), modemLog.size());
        for (std::size_t i = at; i < end; ++i) {
            if (modemLog[i] != '\\' || i + 1 >= end) {
                bytes += modemLog[i];
                continue;
            }
            const char e = modemLog[++i];
            if (e == 'r') bytes += '\r';
            if (e == 'n') bytes += '\n';
            if (e == '\\') bytes += '\\';
            if (e == 'x' && i + 2 < end) {
                bytes += char(std::stoi(modemLog.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
        }
        at = end;
    }
    static const std::regex kAnsi("\x1B\\[[0-9;]*[A-Za-z]");
    bytes = std::regex_replace(bytes, kAnsi, "");
    std::string text;
    for (char c : bytes) {
        if (uint8_t(c) < 0x80)
            text += c;  // line ends and controls stand as they are in the transcript too
        else
            AppendCp437Utf8(text, uint8_t(c));
    }
    return text;
}

// Text with every line end, CR LF or a bare CR, as one LF: the transcript ends a line at a
// bare CR (the pause prompt's erasing) where the caller's terminal goes back over it.
std::string OneLineEnd(std::string text) {
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

// The SysOp transcript from the start of the line holding from to the end of to.
std::string TranscriptLines(const std::string& out, const std::string& from,
                            const std::string& to) {
    const std::size_t start = out.rfind('\n', out.find(from));
    const std::size_t last = out.find(to, start);
    if (start == std::string::npos || last == std::string::npos) return "(missing: " + from + ")";
    return out.substr(start + 1, last + to.size() - start - 1);
}

// At 2400 bit/s the door runs ahead of the line by a whole transmit ring. Every line it said
// must still reach the caller whole: the one before each screen, the echo of his answer before
// the hang-up, the home run before the validation screen, and the goodbye; the caller's text
// holds the SysOp's lines as they stand.
TEST_F(CallbackProgramTest, CallerAtModemSpeedReceivesEveryLineTheSysOpSaw) {
    Prepare("CONNECT 2400 script=back.scr delay=1000", callback_bb::kAnswerWithPassword,
            {"--trace"});
    const programs::RunResult r = RunDoor();
    ASSERT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const std::string caller = CallerReceived(modem->Log());
    // The transcript has one kind of line end, CR LF, and ends with one.
    EXPECT_EQ(std::regex_replace(r.out, std::regex("\r\n"), "").find_first_of("\r\n"),
              std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\r\n"));

    const std::string first =
        TranscriptLines(r.out, "Please Wait, Verifying Your Phone Number", "(Y/N) Yes");
    EXPECT_THAT(first, HasSubstr("Please Wait, Verifying Your Phone Number \r\n"));
    EXPECT_THAT(first, HasSubstr("Hang up now and wait for your modem to answer the call."));
    EXPECT_THAT(OneLineEnd(caller), HasSubstr(OneLineEnd(first)));

    const std::string back = TranscriptLines(r.out, "HOME RUN the crowd goes WILD!",
                                             "Returning you to The Callback Corner");
    EXPECT_THAT(back, HasSubstr("you are now a validated member!"));
    EXPECT_THAT(OneLineEnd(caller), HasSubstr(OneLineEnd(back)));
}

TEST_F(CallbackProgramTest, BusyThenRingingAndConnectOnTheSecondAttempt) {
    // Rings three seconds apart, as a real line rings, so each reply is heard on its own.
    Prepare("BUSY delay=1000 | RINGING CONNECT 2400 script=back.scr delay=3000");
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=BUSY"));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=CONNECT 2400"));
    EXPECT_THAT(log, Not(HasSubstr("Modem Result=RINGING")));  // ringing only keeps listening
    EXPECT_EQ(board->User(kCaller).SL, 30);
}

TEST_F(CallbackProgramTest, NoCarrierOnEveryAttemptUsesThemUp) {
    Prepare("NO CARRIER delay=1000");
    Configure([](ConfigRecord& c) {
        c.DialAttempts = 3;
        c.TrackNuisance = 1;
    });
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 16) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Modem Result=NO CARRIER"), 3u);
    EXPECT_THAT(log, HasSubstr("Dial Attempts Exceeded without a CONNECT!"));
    EXPECT_THAT(log, HasSubstr("555-1212 Written to NUISANCE.LST"));
    EXPECT_EQ(Count(modem->Log(), "door> ATDT555-1212"), 3u);
    EXPECT_EQ(board->User(kCaller).SL, 10);
}

TEST_F(CallbackProgramTest, SilentModemTimesOutOnEachAttempt) {
    Prepare("SILENCE");
    // Below what the setup utility offers, so the test is quick; the door takes it as it is.
    Configure([](ConfigRecord& c) {
        c.DialAttempts = 2;
        c.RecycleSeconds = 5;
    });
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 16) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=5 second timeout..."));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=5 second timeout..."));
    EXPECT_THAT(r.out, HasSubstr("5 second timeout... Recycling Modem..."));
}

TEST_F(CallbackProgramTest, ThreeWrongPasswordsStrikeOutAndHangUp) {
    Prepare("CONNECT 2400 script=back.scr delay=1000",
            "timeout 90\n"
            "expect \"Enter Your Password : \"\n"
            "send \"guess\\r\"\n"
            "expect \"Enter Your Password : \"\n"
            "send \"again\\r\"\n"
            "expect \"Wake up\"\n"
            "expect \"Enter Your Password : \"\n"
            "send \"nope!\\r\"\n"
            "expect \"just retired you\"\n");
    Configure([](ConfigRecord& c) { c.HangupOnUser = kHangupBadPwOnly; });
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 8) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Incorrect Password Attempt #3"));
    EXPECT_THAT(log, Not(HasSubstr("GUESS")));
    EXPECT_EQ(board->User(kCaller).SL, 10);
    // DTR drops twice: to end the first call, and to hang up on the caller who struck out.
    EXPECT_EQ(Count(modem->Log(), "DTR dropped"), 2u) << modem->Log();
}

TEST_F(CallbackProgramTest, NumericRepliesAreJudgedByTheirCodes) {
    // ATV0: the modem answers 8 (NO ANSWER) and then 10 (CONNECT 2400).
    Prepare("NO ANSWER delay=1000 | CONNECT 2400 script=back.scr delay=1000");
    Configure([](ConfigRecord& c) { c.InitString.assign("ATM1X4V0&C1&D2S0=0H0^M"); });
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=8\r\n"));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=10\r\n"));
    EXPECT_THAT(log, HasSubstr("Correct PASSWORD entered"));
}

TEST_F(CallbackProgramTest, NoDialToneRecyclesTheModemWithoutChargingTheAttempt) {
    Prepare("NO DIALTONE delay=1000 | CONNECT 2400 script=back.scr delay=1000");
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const std::string log = Log();
    EXPECT_THAT(log, Not(HasSubstr("NO DIALTONE")));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=CONNECT 2400"));
    EXPECT_EQ(Count(modem->Log(), "door> ATDT555-1212"), 2u);
}

// A RINGING reply keeps the dialer listening; once the door has shown it, a key reaches the
// dialer while it listens.
constexpr const char* kRingingThenSilence = "RINGING SILENCE delay=3000";

TEST_F(CallbackProgramTest, F1WhileListeningStartsTheNextCycleAsTheSameAttempt) {
    Prepare(std::string(kRingingThenSilence) + " | CONNECT 2400 script=back.scr delay=1000");
    auto door = StartDoor();
    ASSERT_TRUE(door->WaitForOutput("Modem Result = RINGING", 120s)) << modem->Log();
    door->Write("\x1bOP");  // F1
    const programs::RunResult r = door->Wait(280s);
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_EQ(Count(modem->Log(), "door> ATDT555-1212"), 2u);
    EXPECT_EQ(Count(r.out, "Preparing Modem For Dial Sequence... Attempt #1 of 5"), 2u);
    EXPECT_THAT(Log(), HasSubstr("Dial Attempt #1 Modem Result=CONNECT 2400"));
    EXPECT_THAT(Log(), Not(HasSubstr("timeout")));
}

// The SysOp's ESC from the real keyboard while the door dials. When it takes effect (after the
// next reply or the time-out) is the dialer's rule, checked on the test clock in-process.
TEST_F(CallbackProgramTest, EscWhileDialingAbortsTheRun) {
    Prepare("SILENCE");
    Configure([](ConfigRecord& c) { c.RecycleSeconds = 5; });
    auto door = StartDoor();
    ASSERT_TRUE(door->WaitForOutput("Modem Result = ATDT555-1212", 120s)) << modem->Log();
    door->Write("\x1b");
    const programs::RunResult r = door->Wait(280s);
    EXPECT_EQ(r.exitCode, 18) << r.out << modem->Log();
    EXPECT_EQ(Count(modem->Log(), "door> ATDT555-1212"), 1u);
    EXPECT_THAT(Log(), HasSubstr("SysOp Aborted by pressing the [ESC] key..."));
    EXPECT_THAT(Log(), Not(HasSubstr("Dial Attempt #2")));
}

// A modem that answers every dial with the numeric result 4 sends the dialer back to the
// recycle point, which charges no attempt: every eleventh such reply is charged, so the
// attempts run out and the run ends, after 2 x 11 dials at most.
TEST_F(CallbackProgramTest, NumericFourForEveryDialEndsWithinTheAttempts) {
    // Late enough to reach the listening after the dial command's echo is dropped.
    Prepare("OK reply=4 delay=2500");
    Configure([](ConfigRecord& c) {
        c.DialAttempts = 2;
        c.LogLevel = 2;
    });
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 16) << r.out << modem->Log();
    const std::string modemLog = modem->Log();
    size_t dials = 0;
    for (size_t at = modemLog.find("door> ATDT"); at != std::string::npos;
         at = modemLog.find("door> ATDT", at + 1))
        ++dials;
    EXPECT_GE(dials, 2u);
    EXPECT_LE(dials, 22u) << modemLog;
    EXPECT_THAT(Log(), HasSubstr("Dial Attempt #1 Modem Result=4"));
    EXPECT_THAT(Log(), HasSubstr("Dial Attempts Exceeded without a CONNECT!"));
}

}  // namespace
