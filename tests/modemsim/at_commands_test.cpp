// The modem's command interpreter and its replies in word and numeric form.
#include "modemsim/at_commands.h"

#include <gtest/gtest.h>

#include <set>

namespace modemsim {
namespace {

// What the modem sends back for one command line, the way its command mode frames it.
std::string Answer(ModemSettings& m, std::string_view commands) {
    // The command line runs before anything is formatted, so the reply follows the settings it
    // leaves behind: with V0 in force, Z answers in words, and after Q1 a line of Q0 answers OK.
    const CommandEffect effect = RunCommandLine(m, commands);
    std::string out;
    for (const std::string& info : effect.info) out += FormatInfo(m, info);
    // A dial request produces no final result here, so a plain dial line answers with an empty
    // string.
    if (!effect.dial) out += FormatReply(m, {effect.final});
    return out;
}

// One command line and its exact bytes in both reply forms. In word form each reply stands between
// CR LF pairs. In numeric form a result is its digits and a bare CR, while a register value still
// ends in CR LF: S7? gives 050 CR LF, then 0 CR.
struct CommandCase {
    const char* setup;  // commands run first, their answer ignored
    const char* commands;
    const char* word;     // the answer with V1
    const char* numeric;  // the answer with V0
};

// Where a range is tested, a row at the highest value has a partner one beyond it: S0=255 is
// stored and read back, S0=256 is an error.
const CommandCase kCommands[] = {
    {"", "", "\r\nOK\r\n", "0\r"},
    // ATZ and AT&F bring back word replies before they answer.
    {"", "Z", "\r\nOK\r\n", "\r\nOK\r\n"},
    {"", "&F", "\r\nOK\r\n", "\r\nOK\r\n"},
    {"", "E0 X4 M1 L2 B0", "\r\nOK\r\n", "0\r"},
    {"", "m1x4&c1&d2s0=0h0", "\r\nOK\r\n", "0\r"},
    {"", "H1", "\r\nOK\r\n", "0\r"},
    {"", "X5", "\r\nERROR\r\n", "4\r"},
    {"", "E2", "\r\nERROR\r\n", "4\r"},
    {"", "&D4", "\r\nERROR\r\n", "4\r"},
    {"", "&C2", "\r\nERROR\r\n", "4\r"},
    {"", "&", "\r\nERROR\r\n", "4\r"},
    // Each command at its highest value, and one beyond it.
    {"", "&W1&K6B1H1O1M3L3X4E1Q0", "\r\nOK\r\n", "0\r"},
    {"", "&F1", "\r\nERROR\r\n", "4\r"},
    {"", "&W2", "\r\nERROR\r\n", "4\r"},
    {"", "&K7", "\r\nERROR\r\n", "4\r"},
    {"", "B2", "\r\nERROR\r\n", "4\r"},
    {"", "H2", "\r\nERROR\r\n", "4\r"},
    {"", "Z1", "\r\nERROR\r\n", "4\r"},
    {"", "O2", "\r\nERROR\r\n", "4\r"},
    {"", "M4", "\r\nERROR\r\n", "4\r"},
    {"", "L4", "\r\nERROR\r\n", "4\r"},
    {"", "V2", "\r\nERROR\r\n", "4\r"},
    {"", "Q2", "\r\nERROR\r\n", "4\r"},
    {"", "J", "\r\nERROR\r\n", "4\r"},
    {"", "S7?", "\r\n050\r\n\r\nOK\r\n", "050\r\n0\r"},
    {"S0=3", "S0?", "\r\n003\r\n\r\nOK\r\n", "003\r\n0\r"},
    {"", "S0=255S0?", "\r\n255\r\n\r\nOK\r\n", "255\r\n0\r"},
    {"", "S0=256", "\r\nERROR\r\n", "4\r"},
    {"", "S100=1", "\r\nERROR\r\n", "4\r"},
    {"", "S0", "\r\nERROR\r\n", "4\r"},
    {"S7=9", "Z S7?", "\r\n050\r\n\r\nOK\r\n", "\r\n050\r\n\r\nOK\r\n"},
    {"Q1", "", "", ""},
    {"Q1", "Q0", "\r\nOK\r\n", "0\r"},
};

TEST(AtCommands, AnswerInWordAndNumericForm) {
    for (const auto& c : kCommands) {
        for (bool verbose : {true, false}) {
            // Fresh settings for each form keep a register or Q1 set by one row from reaching the
            // next.
            ModemSettings m = FactorySettings();
            // Set directly and before the setup commands, so the setup runs in the form under test
            // as well.
            m.verbose = verbose;
            RunCommandLine(m, c.setup);
            EXPECT_EQ(Answer(m, c.commands), verbose ? c.word : c.numeric)
                << "AT" << c.commands << (verbose ? " (V1)" : " (V0)");
        }
    }
}

// Commands apply from left to right and are not rolled back: the four before the unknown J stay in
// force although the line answers ERROR.
TEST(AtCommands, SettingsTakeEffectUpToTheFirstError) {
    ModemSettings m = FactorySettings();
    EXPECT_EQ(RunCommandLine(m, "e0v0&c0&d0j1x2").final, Result::Error);
    EXPECT_FALSE(m.echo);
    EXPECT_FALSE(m.verbose);
    EXPECT_EQ(m.carrierMode, 0);
    EXPECT_EQ(m.dtrMode, 0);
    EXPECT_EQ(m.extended, 4);  // after the unknown J: not applied
    EXPECT_EQ(RunCommandLine(m, "m3l2x3m0").final, Result::Ok);
    // M3 and M0 stand in the same line, and the later one wins.
    EXPECT_EQ(m.speaker, 0);
    EXPECT_EQ(m.volume, 2);
    EXPECT_EQ(m.extended, 3);
    // Echo and word replies are still off from the first line, so this shows &F restoring them
    // along with the carrier and DTR modes.
    RunCommandLine(m, "&F");
    EXPECT_TRUE(m.echo && m.verbose);
    EXPECT_EQ(m.carrierMode, 1);
    EXPECT_EQ(m.dtrMode, 2);
}

TEST(AtCommands, DialTakesTheRestOfTheLine) {
    ModemSettings m = FactorySettings();
    CommandEffect e = RunCommandLine(m, "X4DT 555-1234");
    ASSERT_TRUE(e.dial.has_value());
    // The D is consumed and the space dropped, but the T stays at the front of the dial string.
    EXPECT_EQ(*e.dial, "T555-1234");
    EXPECT_EQ(Answer(m, "DT5551234"), "");  // the result comes from the line, later
    // The same settings have just dialled, so this also shows that a dial request does not carry
    // over into the next line's effect.
    e = RunCommandLine(m, "H0");
    EXPECT_TRUE(e.hangup);
    EXPECT_FALSE(e.dial.has_value());
    EXPECT_TRUE(RunCommandLine(m, "Z").hangup);
    EXPECT_TRUE(RunCommandLine(m, "H1").offHook);
    EXPECT_TRUE(RunCommandLine(m, "O").online);
}

// One result as shown at one X level, in both forms.
struct ReplyCase {
    Reply reply;
    int x;
    const char* word;  // "" when the X level shows nothing
    const char* numeric;
};

// The X levels are not a simple threshold: NO DIALTONE shows at 2 and 4 but becomes NO CARRIER at
// 3. A hidden BUSY or VOICE also turns into NO CARRIER, code 3, whereas a hidden RINGING sends
// nothing. A speed can appear in words yet have only the general code: 38400 gives 1.
const ReplyCase kReplies[] = {
    {{Result::Connect, 2400}, 4, "\r\nCONNECT 2400\r\n", "10\r"},
    {{Result::Connect, 1200}, 4, "\r\nCONNECT 1200\r\n", "5\r"},
    {{Result::Connect, 9600}, 4, "\r\nCONNECT 9600\r\n", "13\r"},
    {{Result::Connect, 14400}, 1, "\r\nCONNECT 14400\r\n", "25\r"},
    {{Result::Connect, 38400}, 4, "\r\nCONNECT 38400\r\n", "1\r"},
    {{Result::Connect, 2400}, 0, "\r\nCONNECT\r\n", "1\r"},
    {{Result::Connect, 0}, 4, "\r\nCONNECT\r\n", "1\r"},
    {{Result::NoCarrier}, 4, "\r\nNO CARRIER\r\n", "3\r"},
    {{Result::Busy}, 4, "\r\nBUSY\r\n", "7\r"},
    {{Result::Busy}, 3, "\r\nBUSY\r\n", "7\r"},
    {{Result::Busy}, 2, "\r\nNO CARRIER\r\n", "3\r"},
    {{Result::NoDialtone}, 4, "\r\nNO DIALTONE\r\n", "6\r"},
    {{Result::NoDialtone}, 2, "\r\nNO DIALTONE\r\n", "6\r"},
    {{Result::NoDialtone}, 3, "\r\nNO CARRIER\r\n", "3\r"},
    {{Result::NoAnswer}, 4, "\r\nNO ANSWER\r\n", "8\r"},
    {{Result::Voice}, 4, "\r\nVOICE\r\n", "12\r"},
    {{Result::Voice}, 0, "\r\nNO CARRIER\r\n", "3\r"},
    {{Result::Ringing}, 4, "\r\nRINGING\r\n", "11\r"},
    {{Result::Ringing}, 0, "", ""},
    {{Result::Ring}, 0, "\r\nRING\r\n", "2\r"},
    {{Result::Error}, 0, "\r\nERROR\r\n", "4\r"},
};

TEST(AtReplies, DependOnTheExtendedLevel) {
    for (const auto& c : kReplies) {
        ModemSettings m = FactorySettings();
        m.extended = c.x;
        // Relies on the factory settings starting with word replies; only the form changes before
        // the second check.
        EXPECT_EQ(FormatReply(m, c.reply), c.word) << WordReply(c.reply) << " X" << c.x;
        m.verbose = false;
        EXPECT_EQ(FormatReply(m, c.reply), c.numeric) << WordReply(c.reply) << " X" << c.x;
    }
}

// A dialer that knows the codes of its modem takes every CONNECT for a connection and none of
// the failures for one.
TEST(AtReplies, NumericConnectCodesAreConnectCodes) {
    // Holds 1 as well, the code for a CONNECT without a speed of its own.
    const std::set<int> connected = {1, 5, 10, 13, 18, 20, 21, 25};
    // Speed 0 stands for a connection whose speed is not given. Only membership in the set is
    // checked; the table above pins exact codes for some speeds.
    for (unsigned speed : {0u, 300u, 1200u, 2400u, 4800u, 7200u, 9600u, 12000u, 14400u, 19200u})
        EXPECT_TRUE(connected.count(NumericCode({Result::Connect, speed}))) << speed;
    // OK and RINGING are not failures, but a dialer that took either for a connection would go on
    // too early.
    for (Result r : {Result::Ok, Result::NoCarrier, Result::Busy, Result::NoAnswer, Result::Voice,
                     Result::NoDialtone, Result::Error, Result::Ringing})
        EXPECT_FALSE(connected.count(NumericCode({r}))) << WordReply({r});
}

}  // namespace
}  // namespace modemsim
