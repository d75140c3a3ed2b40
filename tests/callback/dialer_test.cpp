// The callback dialer against a fake modem: each test scripts what the modem answers to each
// dial command and looks at the exit code, the log and what went to the modem.
#include "callback/dialer.h"

#include <gmock/gmock.h>

#include "callback/callback_fixture.h"
#include "platform/pc/keyboard.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"

namespace {

using callback::Connect;
using callback::Press;
using callback::Say;
using ::testing::HasSubstr;
using ::testing::Not;

// Reply judgement without a line: ResultText in, the state and the jump out.
struct ReplyCase {
    const char* text;
    uint8_t attemptBefore;
    // Continue goes on to the log line and the charge for the attempt, Recycle goes back to dial
    // again before either, and Listen keeps waiting on the same call.
    ReplyJump jump;
    bool connected;
    uint8_t attemptAfter;
    // An absolute count, since each case starts from a fresh DialState.
    uint8_t troubleAfter;
};
// Trouble replies lower the attempt by one, so that the later charge costs nothing: "ERROR" turns
// 3 into 2. "4" recycles as well but counts as no trouble, so its attempt stays 3.
const ReplyCase kReplies[] = {
    {"CONNECT 2400", 1, ReplyJump::Continue, true, 1, 0},
    {"10", 1, ReplyJump::Continue, true, 1, 0},
    {"1", 3, ReplyJump::Continue, true, 3, 0},
    {"266", 1, ReplyJump::Continue, true, 1, 0},  // low 8 bits: 10
    {"9", 2, ReplyJump::Continue, false, 2, 0},
    {"NO CARRIER", 2, ReplyJump::Continue, false, 2, 0},
    {"BUSY", 2, ReplyJump::Continue, false, 2, 0},
    {"VOICE", 2, ReplyJump::Continue, false, 2, 0},
    {"OK", 2, ReplyJump::Continue, false, 1, 1},
    {"OK ", 2, ReplyJump::Continue, false, 2, 0},  // only exactly "OK" is trouble
    {"ok", 2, ReplyJump::Continue, false, 2, 0},   // matches are case-sensitive
    {"ERROR", 3, ReplyJump::Continue, false, 2, 1},
    {"NO DIALTONE", 3, ReplyJump::Recycle, false, 2, 1},
    {"NO DIAL", 1, ReplyJump::Recycle, false, 1, 1},  // never below 1
    {"RING", 3, ReplyJump::Recycle, false, 2, 1},
    {"RINGING", 3, ReplyJump::Listen, false, 3, 0},
    {"11", 3, ReplyJump::Listen, false, 3, 0},
    {"2", 3, ReplyJump::Recycle, false, 2, 1},
    {"6", 3, ReplyJump::Recycle, false, 2, 1},
    {"4", 3, ReplyJump::Recycle, false, 3, 0},
    {"#@!", 2, ReplyJump::Continue, false, 2, 0},
};

TEST(JudgeReply, FollowsTheNumericAndWordTables) {
    // An empty delay hook lets the pauses inside JudgeReply pass without real waiting.
    SetDelayHook([](unsigned) {});
    for (const ReplyCase& c : kReplies) {
        DialState d;
        d.Attempt = c.attemptBefore;
        d.ResultText = c.text;
        EXPECT_EQ(JudgeReply(d), c.jump) << c.text;
        EXPECT_EQ(d.Connected, c.connected) << c.text;
        EXPECT_EQ(d.Attempt, c.attemptAfter) << c.text;
        EXPECT_EQ(d.TroubleCount, c.troubleAfter) << c.text;
    }
    // The hook is global, so it is cleared again for the tests that follow.
    SetDelayHook({});
}

TEST(JudgeReply, NumericReplyIsReadAsItsCode) {
    SetDelayHook([](unsigned) {});
    DialState d;
    d.ResultText = "13";
    JudgeReply(d);
    EXPECT_FALSE(d.ReplyCodeError);
    EXPECT_EQ(d.ReplyCode, 13);
    // The same state is used again on purpose: the first call left ReplyCodeError false, so the
    // second must set it when the text is not a number.
    d.ResultText = "CONNECT 9600";
    JudgeReply(d);
    EXPECT_TRUE(d.ReplyCodeError);
    SetDelayHook({});
}

// From 3 the attempt falls to 2 and then 1, where it stays for the rest of the ten calls. The
// eleventh call returns true, raises it to 2 and starts the count again at 0.
TEST(TroubleRule, GivesTheAttemptBackExceptEveryEleventhTime) {
    DialState d;
    d.Attempt = 3;
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FALSE(TroubleRule(d)) << i;
        EXPECT_FALSE(d.Connected);
    }
    EXPECT_EQ(d.Attempt, 1);
    EXPECT_EQ(d.TroubleCount, 10);
    EXPECT_TRUE(TroubleRule(d));
    EXPECT_EQ(d.Attempt, 2);
    EXPECT_EQ(d.TroubleCount, 0);
}

// Runs the whole dial loop through DialBack and gives back the exit code the program ended with.
class DialBackTest : public callback::CallbackTest {
protected:
    // This name hides the global Dial() that returns the dial state, so the tests below write
    // ::Dial() to reach that one.
    int Dial() {
        return Run([] { DialBack(); });
    }
};

TEST_F(DialBackTest, ConnectOnTheFirstAttemptGoesToTheReLogin) {
    // Each inner list holds what happens during one dial, with times in milliseconds from the dial
    // command. When there are more dials than lists, the last list is used again.
    modem->outcomes = {{Connect(3000)}};
    // The caller hangs up at the password prompt, so the re-login ends with a lost carrier.
    EXPECT_EQ(Dial(), kExitCarrierLost);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Started Dialing 404-555-1212 at "));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=CONNECT 2400"));
    EXPECT_THAT(log, HasSubstr("Call reconnected at "));
    // A connection is charged too: the log line says #1, and the charge after it makes the attempt
    // 2.
    EXPECT_EQ(::Dial().Attempt, 2);
    EXPECT_EQ(modem->Dials(), 1);
    EXPECT_THAT(modem->Heard(), HasSubstr("ATDT404-555-1212\r\n"));
    EXPECT_THAT(modem->Heard(), HasSubstr("Welcome back to Test Board"));
}

// A modem that holds CTS low for a moment after the busy string, with no call up: the init
// string and the dial command wait for it and arrive whole.
TEST_F(DialBackTest, ModemHoldingCtsLowAfterTheBusyStringStillGetsTheWholeDial) {
    modem->ctsLowAfter = "ATH1\r";
    modem->ctsLowMs = 3000;
    modem->outcomes = {{Connect(3000)}};
    EXPECT_EQ(Dial(), kExitCarrierLost);  // the caller hangs up at the password prompt
    // The sizes are asserted first because the next lines index element 0 of both lists.
    ASSERT_EQ(modem->CtsLowTimes().size(), 1u);
    ASSERT_EQ(modem->Dials(), 1);
    // The dial may not go out before the 3000 ms of low CTS have passed.
    EXPECT_GE(modem->DialTimes()[0], modem->CtsLowTimes()[0] + 3000);
    const std::string& heard = modem->Heard();
    const std::size_t init = heard.find("ATM1X4V1&C1&D2S0=0H0\r");
    ASSERT_NE(init, std::string::npos) << heard;
    // Searching only from the init string onwards proves that the dial command came after it.
    EXPECT_THAT(heard.substr(init), HasSubstr("ATDT404-555-1212\r"));
    EXPECT_THAT(LogText(), HasSubstr("Call reconnected at "));
    EXPECT_THAT(LogText(), Not(HasSubstr("Modem held CTS low")));
}

// A numeric 9 ends the attempt like a failed call and is charged, so the second dial is logged as
// #2.
TEST_F(DialBackTest, NumericTenConnectsAndNineDoesNot) {
    modem->outcomes = {{Say(2000, "9")}, {Connect(2000, "10")}};
    EXPECT_EQ(Dial(), kExitCarrierLost);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=9"));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=10"));
    EXPECT_THAT(log, HasSubstr("Call reconnected at "));
    EXPECT_EQ(modem->Dials(), 2);
}

TEST_F(DialBackTest, NoCarrierOnEveryAttemptEndsWith16AndMarksANuisance) {
    Door().Config.DialAttempts = 3;
    Door().Config.TrackNuisance = 1;
    // One list serves all three dials. Each NO CARRIER is charged, so the loop stops once the
    // attempt has passed the limit of 3.
    modem->outcomes = {{Say(4000, "NO CARRIER")}};
    EXPECT_EQ(Dial(), kExitDialAttempts);
    const std::string log = LogText();
    for (const char* n : {"#1", "#2", "#3"})
        EXPECT_THAT(log, HasSubstr(std::string("Dial Attempt ") + n + " Modem Result=NO CARRIER"));
    EXPECT_THAT(log, HasSubstr("Dial Attempts Exceeded without a CONNECT!"));
    EXPECT_THAT(log, Not(HasSubstr("Call reconnected")));
    EXPECT_EQ(modem->Dials(), 3);
    EXPECT_THAT(log, HasSubstr("404-555-1212 Written to NUISANCE.LST"));
}

TEST_F(DialBackTest, SilentModemTimesOutAfterTheRecycleSecondsOnTheClock) {
    Door().Config.DialAttempts = 2;
    Door().Config.RecycleSeconds = 30;
    // An empty list is a modem that says nothing after the dial command.
    modem->outcomes = {{}};
    EXPECT_EQ(Dial(), kExitDialAttempts);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=30 second timeout..."));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=30 second timeout..."));
    ASSERT_EQ(modem->Dials(), 2);
    // Thirty seconds of listening lie between the two dial commands, not a count of polls.
    const uint64_t gap = modem->DialTimes()[1] - modem->DialTimes()[0];
    // The lower bound is the full listening time; the 15 seconds above it leave room for recycling
    // the modem and preparing the next dial.
    EXPECT_GE(gap, 30000u);
    EXPECT_LT(gap, 45000u);
    EXPECT_THAT(transcript, HasSubstr("30 second timeout... Recycling Modem..."));
}

// Two NO CARRIER replies bring the attempt to 3. NO DIALTONE lowers it to 2 and recycles without a
// charge, so the fourth dial is logged as #2.
TEST_F(DialBackTest, NoDialToneOnAttemptThreeGivesTheAttemptBack) {
    modem->outcomes = {{Say(2000, "NO CARRIER")},
                       {Say(2000, "NO CARRIER")},
                       {Say(2000, "NO DIALTONE")},
                       {Connect(2000)}};
    EXPECT_EQ(Dial(), kExitCarrierLost);
    const std::string log = LogText();
    EXPECT_THAT(log, Not(HasSubstr("NO DIALTONE")));  // it jumps back before the log line
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=CONNECT 2400"));
    EXPECT_EQ(modem->Dials(), 4);
}

// The trouble rule must not let a dead line keep the dialer going for good: two allowed attempts
// at eleven replies each make 22 dials.
TEST_F(DialBackTest, EleventhTroubleReplyIsCharged) {
    Door().Config.DialAttempts = 2;
    modem->outcomes = {{Say(1000, "NO DIALTONE")}};
    EXPECT_EQ(Dial(), kExitDialAttempts);
    // Ten replies give their attempt back (it stays 1); the 11th charges it, the 22nd too.
    EXPECT_EQ(modem->Dials(), 22);
    EXPECT_EQ(::Dial().Attempt, 3);
}

// Unlike NO DIALTONE, an exact OK continues past the log line and the charge, so it does show up
// in the log.
TEST_F(DialBackTest, ExactOkOnAttemptTwoCostsNothing) {
    modem->outcomes = {{Say(2000, "NO CARRIER")}, {Say(2000, "OK")}, {Connect(2000)}};
    EXPECT_EQ(Dial(), kExitCarrierLost);
    const std::string log = LogText();
    // The rule lowers the attempt to 1 for the log line, the charge brings it back to 2.
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=OK"));
    EXPECT_THAT(log, HasSubstr("Dial Attempt #2 Modem Result=CONNECT 2400"));
}

// The gaps between replies are 20, 20 and 25 seconds, each below the 30 second limit. Without a
// restart at each RINGING the first dial would time out long before the connection at 65 seconds.
TEST_F(DialBackTest, RingingRestartsTheTimeOut) {
    Door().Config.RecycleSeconds = 30;
    modem->outcomes = {{Say(20000, "RINGING"), Say(40000, "RINGING"), Connect(65000)}};
    EXPECT_EQ(Dial(), kExitCarrierLost);
    EXPECT_THAT(LogText(), HasSubstr("Dial Attempt #1 Modem Result=CONNECT 2400"));
    EXPECT_EQ(modem->Dials(), 1);
}

// Had F1 cost an attempt, the connection on the second dial would be logged as #2.
TEST_F(DialBackTest, F1WhileListeningRecyclesWithoutChargingAnAttempt) {
    modem->outcomes = {{Press(3000, callback::kKeyF1)}, {Connect(2000)}};
    EXPECT_EQ(Dial(), kExitCarrierLost);
    EXPECT_EQ(modem->Dials(), 2);
    EXPECT_THAT(LogText(), HasSubstr("Dial Attempt #1 Modem Result=CONNECT 2400"));
    // Both dials were announced as attempt 1.
    const std::string announce = "Preparing Modem For Dial Sequence... Attempt #1 of 5";
    const std::size_t first = transcript.find(announce);
    // Without this check a failed search would make first + 1 wrap to 0, and the second search
    // would start from the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(transcript.find(announce, first + 1), std::string::npos);
}

TEST_F(DialBackTest, EscWhileListeningAbortsAfterTheNextReply) {
    // Esc comes at 3 seconds but takes effect when BUSY ends the listening at 8 seconds. The abort
    // is handled before the log line, so that reply is not logged.
    modem->outcomes = {{Press(3000, kKeyEsc), Say(8000, "BUSY")}};
    EXPECT_EQ(Dial(), kExitSysOpAbort);
    EXPECT_EQ(modem->Dials(), 1);
    EXPECT_THAT(LogText(), Not(HasSubstr("Dial Attempt #1 Modem Result=BUSY")));
}

// A line that never falls silent (a caller still sending after his call, a babbling modem)
// cannot hold the listening loop: the ESC pressed in the middle of it ends the run within a
// turn, not after every byte queued has been read at the reply pace.
TEST_F(DialBackTest, EscWhileTheLineFloodsAbortsWithinATurn) {
    // Four bytes every 10 ms for 20 s: faster than the loop reads at its reply pace.
    callback::Outcome flood;
    for (unsigned at = 1000; at < 21000; at += 10) flood.push_back({at, "xxxx", false, 0});
    flood.push_back(Press(2000, kKeyEsc));
    modem->outcomes = {flood};
    EXPECT_EQ(Dial(), kExitSysOpAbort);
    EXPECT_EQ(modem->Dials(), 1);
    ASSERT_EQ(modem->DialTimes().size(), 1u);
    EXPECT_LT(modem->Now() - modem->DialTimes()[0], 10000u);
}

// With no reply at all the ESC waits for the time-out: the attempt's result is logged, then
// the run ends as the SysOp asked, without a second dial.
TEST_F(DialBackTest, EscWhileASilentModemListensAbortsAfterTheTimeOut) {
    Door().Config.RecycleSeconds = 12;
    modem->outcomes = {{Press(3000, kKeyEsc)}};
    EXPECT_EQ(Dial(), kExitSysOpAbort);
    EXPECT_EQ(modem->Dials(), 1);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=12 second timeout..."));
    // Twelve seconds of listening on the clock after the dial command, not fewer.
    EXPECT_GE(modem->Now() - modem->DialTimes()[0], 12000u);
}

TEST_F(DialBackTest, CarrierWithAnUnreadableReplyIsAReconnection) {
    // The event is written out by hand to raise the carrier with text that matches no known reply.
    // The carrier alone then decides: a substitute result is logged and the re-login starts.
    modem->outcomes = {{{2000, "\x01\x02\r\n#@!\r\n", true, 0}}};
    EXPECT_EQ(Dial(), kExitCarrierLost);
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("Dial Attempt #1 Modem Result=Verdex Carrier Detect"));
    EXPECT_THAT(log, HasSubstr("<Error reading the Modem Result but a carrier has been detected>"));
    EXPECT_THAT(modem->Heard(), HasSubstr("Welcome back to Test Board"));
}

TEST_F(DialBackTest, LogLevelThreeLogsTheModemStrings) {
    Door().Config.LogLevel = 3;
    modem->outcomes = {{Connect(2000)}};
    // The exit code is ignored because only the log matters here.
    Dial();
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("------------- Modem String Settings ------------"));
    EXPECT_THAT(log, HasSubstr(" Modem DIAL    : ATDT"));
}

}  // namespace
