// The hang-up before the callback against a modem that will not let go of the call: it
// ignores DTR (AT&D0), and the hang-up string is only data while the call is up.
#include <gmock/gmock.h>

#include "programs/callback_fixture.h"

namespace {

using callback_bb::CallbackProgramTest;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class StubbornModemTest : public CallbackProgramTest {
protected:
    void SetUp() override {
        programs::WriteWholeFile(work.Path() / "first.scr", callback_bb::kFirstCall);
        programs::WriteWholeFile(work.Path() / "phones.txt", "555-1212 NO CARRIER\n");
        modem.emplace(
            std::vector<std::string>{"--call", (work.Path() / "first.scr").string(), "--phonebook",
                                     (work.Path() / "phones.txt").string(), "--init", "AT&D0"},
            work.Path());
        board.emplace(modem->Url());
        Configure([](ConfigRecord& c) {
            c.HangupString.assign("ATH0^M");
            c.HangupAttempts = 3;
        });
    }
};

TEST_F(StubbornModemTest, CarrierThatStaysEndsTheRunWith26AfterEveryAttempt) {
    const programs::RunResult r = RunDoor();
    EXPECT_EQ(r.exitCode, 26) << r.out << modem->Log();
    EXPECT_THAT(Log(), HasSubstr("Error in Modem Hangup String [ATH0^M], callback aborted."));
    // Each of the three attempts fell back on the internal hang-up by DTR.
    std::size_t internal = 0;
    for (std::size_t at = r.out.find("External hangup failed, switching to internal hangup "
                                     "routines... ");
         at != std::string::npos; at = r.out.find("External hangup failed", at + 1))
        ++internal;
    EXPECT_EQ(internal, 3u) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Modem Result = ATH0^M"));
    EXPECT_THAT(modem->Log(), HasSubstr("line: DTR off")) << "the internal hang-up drops DTR";
}

}  // namespace
