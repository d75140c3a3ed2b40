/*
 * Checks how a program run ends: by a halt, an escaped exception, a run-time error or a
 * termination request. Each body goes to RunProgram as a lambda, and its exit code comes back as a
 * value, so a halt ends the body and not the test process. The error reporter, the noted system
 * error with its hints and the signal state outlive a run, so tests that set them also reset them.
 */
#include "platform/dos/exit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/host/signals.h"
#include "platform/testing/hooks.h"
#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// The flag behind Halt stays false because Halt does not return to its caller. A body that simply
// returns gives code 0.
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

// Halt(3) starts the procedures: "third" runs, the second one sees 3 and sets 12, and "first"
// still runs. The run therefore answers 12.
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

// The reporter is a plain function pointer and cannot capture, so it leaves its text in this
// global.
std::string g_reported;
void Reporter(int code, std::string_view operation, std::string_view file) {
    g_reported = std::to_string(code) + " " + std::string(operation) + " " + std::string(file);
}

TEST(RunTimeError, ReportsThenHalts) {
    SetRunTimeErrorReporter(&Reporter);
    g_reported.clear();
    EXPECT_EQ(RunProgram([] { RunTimeError(kIoReadError, "read", "USER.LST"); }), kIoReadError);
    // The number is kIoReadError itself: the reporter gets the same code that the run ends with.
    EXPECT_EQ(g_reported, "100 read USER.LST");
    SetRunTimeErrorReporter(nullptr);
}

// The host's line names the path, the operation and the system's reason, and only for the end
// it was noted for.
TEST(HostDiagnostic, RunTimeErrorNamesThePathAndTheSystemsReason) {
    // No real write fails here, so the reason is noted by hand before the run that ends with the
    // error.
    NoteSystemError(ENOSPC);
    EXPECT_EQ(RunProgram([] { RunTimeError(kIoWriteError, "write", "/srv/door/VERDEX.LOG"); }),
              kIoWriteError);
    EXPECT_EQ(HostDiagnosticText("verdex", kIoWriteError),
              "verdex: /srv/door/VERDEX.LOG: write: No space left on device\n");
    // The note belongs to the end with kIoWriteError; asking for code 0 gives an empty text, and
    // so does asking after the note is cleared.
    EXPECT_EQ(HostDiagnosticText("verdex", 0), "");
    ClearHostDiagnostic();
    EXPECT_EQ(HostDiagnosticText("verdex", kIoWriteError), "");
}

TEST(HostDiagnostic, AFileFailureCarriesTheLastSystemErrorAndItsHints) {
    ScratchDirectory dir;  // nothing in it
    const std::string missing = dir.Native("STATUS.DAT");
    // The failed search is what leaves the system error that HaltOnFile reports. Its third
    // argument appears in parentheses, and the hint follows on a line of its own.
    EXPECT_NE(SearchEntry(missing), kDosOk);
    EXPECT_EQ(RunProgram([&] { HaltOnFile(3, missing, "BbsPath in VRDX100.DAT"); }), 3);
    AddHostHint("run vrdxcfg");
    EXPECT_EQ(HostDiagnosticText("fonbuild", 3),
              "fonbuild: " + missing + ": No such file or directory (BbsPath in VRDX100.DAT)\n" +
                  "fonbuild: run vrdxcfg\n");
    ClearHostDiagnostic();
}

int g_requests = 0;
void OnRequest(int) {
    ++g_requests;
}

// Raising a request only records it; the handler runs inside the poll. The first poll finds
// nothing, and of the two polls after the request just one calls the handler.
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
