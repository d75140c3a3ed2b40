// scripts/demo without a terminal, as CI runs it: it must complete with the door's exit code 0
// and print its summary. The programs of this build are used, so it does not build again.
#include <gmock/gmock.h>

#include "programs/program_fixture.h"

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

TEST(DemoScript, HeadlessRunValidatesTheCallerAndSumsUp) {
    programs::TempDir cwd;
    const std::string bin = programs::BinPath("");
    programs::Process demo(
        {std::string(VERDEX_SOURCE_DIR) + "/scripts/demo"}, cwd.Path(),
        {{"VERDEX_BIN_DIR", bin.substr(0, bin.size() - 1)}, {"TMPDIR", cwd.Path().string()}});
    demo.CloseInput();
    const programs::RunResult r = demo.Wait(280s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The door's screen as a transcript: the dialing screen's lines and the re-login.
    EXPECT_THAT(r.out, HasSubstr("Modem Result = ATDT555-1212"));
    EXPECT_THAT(r.out, HasSubstr("HOME RUN the crowd goes WILD!"));
    // The summary.
    EXPECT_THAT(r.out, HasSubstr("The door ended with exit code 0: "));
    EXPECT_THAT(r.out, HasSubstr("Call reconnected at "));
    EXPECT_THAT(r.out, HasSubstr("Validated using Validation Key of [~]"));
    EXPECT_THAT(r.out, HasSubstr("State         : not yet validated"));
    EXPECT_THAT(r.out, HasSubstr("State         : validated"));
    EXPECT_THAT(r.out, HasSubstr("was validated by Verdex v1.01S"));
    EXPECT_THAT(r.out, HasSubstr("The caller received BBSRULES.TXT by Zmodem, identical"));
}

}  // namespace
