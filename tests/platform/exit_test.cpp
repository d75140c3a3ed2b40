#include "platform/exit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/signals.h"

namespace {

TEST(RunProgram, HaltUnwindsWithItsCode) {
    bool after = false;
    EXPECT_EQ(RunProgram([&] {
                  Halt(7);
                  after = true;
              }),
              7);
    EXPECT_FALSE(after);
    EXPECT_EQ(RunProgram([] {}), 0);
}

TEST(RunProgram, ExitProceduresRunLastFirstAndMayChangeTheCode) {
    std::vector<std::string> ran;
    const int code = RunProgram([&] {
        AddExitProc([&] { ran.push_back("first"); });
        AddExitProc([&] {
            ran.push_back("second sees " + std::to_string(CurrentExitCode()));
            Halt(12);  // abandons this procedure only
        });
        AddExitProc([&] { ran.push_back("third"); });
        Halt(3);
    });
    EXPECT_EQ(code, 12);
    EXPECT_EQ(ran, (std::vector<std::string>{"third", "second sees 3", "first"}));
    // They ran once: a second run starts with none.
    ran.clear();
    RunProgram([] {});
    EXPECT_TRUE(ran.empty());
}

TEST(RunProgram, UnexpectedExceptionsEndWithTheInternalErrorCode) {
    EXPECT_EQ(RunProgram([] { throw std::runtime_error("boom"); }), kInternalError);
}

std::string g_reported;
void Reporter(int code, std::string_view operation, std::string_view file) {
    g_reported = std::to_string(code) + " " + std::string(operation) + " " + std::string(file);
}

TEST(RunTimeError, ReportsThenHalts) {
    SetRunTimeErrorReporter(&Reporter);
    g_reported.clear();
    EXPECT_EQ(RunProgram([] { RunTimeError(kIoReadError, "read", "USER.LST"); }), kIoReadError);
    EXPECT_EQ(g_reported, "100 read USER.LST");
    SetRunTimeErrorReporter(nullptr);
}

int g_requests = 0;
void OnRequest(int) {
    ++g_requests;
}

TEST(TerminationSignals, ARequestIsActedOnOnceByThePollingThread) {
    g_requests = 0;
    CatchTerminationSignals(&OnRequest);
    PollTerminationSignal();
    EXPECT_EQ(g_requests, 0);
    RaiseTerminationRequest(15);
    EXPECT_TRUE(TerminationSignalled());
    PollTerminationSignal();
    PollTerminationSignal();
    EXPECT_EQ(g_requests, 1);
    ResetTerminationSignals();
    EXPECT_FALSE(TerminationSignalled());
}

}  // namespace
