// The caller script format.
#include "modemsim/caller_script.h"

#include <gtest/gtest.h>

namespace modemsim {
namespace {

TEST(CallerScript, ParsesEveryStep) {
    CallerScript s;
    s.name = "t.scr";
    std::string error;
    ASSERT_TRUE(
        ParseCallerScript("# a caller\n"
                          "\n"
                          "expect \"Enter your password:\"\r\n"
                          "timeout 5\n"
                          "expect Yes 2\n"
                          "expect No\n"
                          "send \"y\\r\\x1b[A\\\"\"\n"
                          "sendhex ff 00 1B\n"
                          "pause 250\n"
                          "cts off\n"
                          "dir received\n"
                          "run rz -b \"a b\"\n"
                          "log \"got it\"\n"
                          "hangup\n"
                          "disconnect\n",
                          s, error))
        << error;
    ASSERT_EQ(s.steps.size(), 12u);
    EXPECT_EQ(s.steps[0].kind, StepKind::Expect);
    EXPECT_EQ(s.steps[0].text, "Enter your password:");
    // No timeout line has been read at this point, so the default of 30 seconds applies. A later
    // timeout does not reach back to earlier steps.
    EXPECT_EQ(s.steps[0].ms, 30000);
    EXPECT_EQ(s.steps[0].line, 3);
    // The step's own 2 wins over the "timeout 5" before it, and holds for this step alone: the
    // next expect is back at 5000.
    EXPECT_EQ(s.steps[1].ms, 2000);
    EXPECT_EQ(s.steps[2].ms, 5000);  // from the timeout step
    EXPECT_EQ(s.steps[3].text, "y\r\x1b[A\"");
    // The length is given because the middle byte is zero and would otherwise end the string after
    // "\xff".
    EXPECT_EQ(s.steps[4].text, std::string("\xff\x00\x1b", 3));
    EXPECT_EQ(s.steps[5].kind, StepKind::Pause);
    EXPECT_EQ(s.steps[5].ms, 250);
    EXPECT_EQ(s.steps[6].kind, StepKind::Cts);
    EXPECT_FALSE(s.steps[6].on);
    EXPECT_EQ(s.steps[7].text, "received");
    EXPECT_EQ(s.steps[8].args, (std::vector<std::string>{"rz", "-b", "a b"}));
    // Quotes keep "a b" together as one argument, without being part of it.
    EXPECT_EQ(s.steps[9].text, "got it");
    EXPECT_EQ(s.steps[10].kind, StepKind::Hangup);
    EXPECT_EQ(s.steps[11].kind, StepKind::Disconnect);
}

TEST(CallerScript, RejectsFaultsWithTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"sned x\n", "line 1: unknown step sned"},
        {"\nexpect\n", "line 2: expect TEXT"},
        {"expect \"\"\n", "expect needs a text"},
        {"expect x -1\n", "bad time-out"},
        {"send hello world\n", "send TEXT"},
        {"send \"open\n", "unclosed quote"},
        {"send \"\\q\"\n", "unknown escape"},
        {"send \"\\x4\"\n", "two hex digits"},
        {"sendhex 1FF\n", "bad hex byte"},
        {"pause soon\n", "pause MS"},
        {"cts maybe\n", "cts on|off"},
        {"run\n", "run PROGRAM"},
        {"hangup now\n", "hangup takes nothing"},
    };
    for (const auto& [text, message] : cases) {
        CallerScript s;
        s.name = "bad.scr";
        std::string error;
        EXPECT_FALSE(ParseCallerScript(text, s, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
        // rfind from position 0 can only match at the very start, so the message must begin with
        // the script's name and the line.
        EXPECT_EQ(error.rfind("bad.scr line ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace modemsim
