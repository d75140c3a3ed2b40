// Caller scripts the fuzzer found faults with.
#include <gtest/gtest.h>

#include <string>

#include "modemsim/caller_script.h"

namespace modemsim {
namespace {

// Seconds beyond what an int of milliseconds holds are refused, not wrapped round.
TEST(CallerScriptRegression, TimeOutsTooLongForMillisecondsAreRefused) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"timeout 2147483\nexpect x\n", true},    {"timeout 2147484\nexpect x\n", false},
        {"timeout 688888880\nexpect x\n", false}, {"expect x 2147483\n", true},
        {"expect x 688888880\n", false},
    };
    for (const Case& c : cases) {
        CallerScript script;
        std::string error;
        EXPECT_EQ(ParseCallerScript(c.text, script, error), c.ok) << c.text;
        if (c.ok) {
            ASSERT_EQ(script.steps.size(), 1u) << c.text;
            EXPECT_EQ(script.steps[0].ms, 2147483000) << c.text;
        } else {
            EXPECT_NE(error.find("line "), std::string::npos) << c.text;
        }
    }
}

}  // namespace
}  // namespace modemsim
