// The exit handler: the report of every code, the pending-error lines, the closing lines and
// the forced flush, the immediate ends, hang-up, and ends requested while it runs.
#include <gmock/gmock.h>
#include <signal.h>

#include "door/busy_file.h"
#include "door/door_fixture.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace doortest {
namespace {

// Runs the exit handler under chosen end codes and reads back what it leaves behind: the two logs,
// the busy file, the screen, the caller's line and the DTR signal. SetUp fills the shared door
// state with values that reappear in the expected report texts. EndWith then starts a run,
// registers the serial shutdown, installs the handler, lets the test alter that state and halts. A
// few tests loop over several ends on one fixture, so they remove log files or renew the line
// between passes. Two ends come from elsewhere, a run-time error and a termination signal.
class ExitHandlerTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        DoorState& door = Door();
        // The third argument keeps its leading zero because the report for code 4 quotes it as
        // typed, "user #07", while code 13 prints UserNumber and gives "#7".
        door.Arguments = {"2400", "60", "07", "1", "1"};
        door.UserNumber = 7;
        door.Caller.RealName.assign("MARTIN KELLER");
        door.ConfirmedPhone.assign("404-555-1212");
        door.ValidationKey = 'K';
        // Quoted as "Error=1" by the reports for codes 22 to 24.
        door.ComResult = 1;
        door.Config.BbsPath.assign("C:\\BBS");
        door.Config.LogFile.assign("VERDEX.LOG");
        door.Config.LogLevel = 1;
        door.Config.TimeoutMinutes = 3;
        door.Config.DialAttempts = 5;
        door.Config.HangupString.assign("^-~~~");
        // With hang-up off, a normal end logs "Returning user to TAG v2.6c" and DTR stays up.
        // Tests of the hang-up set their own policy.
        door.Config.HangupOnUser = kHangupNever;
        door.Status.BbsName.assign("The Test Board");
        door.Status.BbsVersion.assign("v2.6c");
    }
    // Runs the handler for an end with code, after body.
    int EndWith(
        int code, const std::function<void()>& body = [] {}) {
        // The serial shutdown is registered before the handler is installed, yet it has to take
        // effect after it: the goodbye must reach the caller while the port is still open. A body
        // that ends the run itself, as RunTimeError does, keeps Halt from being reached, and the
        // returned code is then the body's.
        return Run([&] {
            RegisterComShutdown();
            InstallExitHandler();
            body();
            Halt(code);
        });
    }
    std::vector<std::string> LogLines() { return Lines(ReadHere("VERDEX.LOG")); }
    std::vector<std::string> ErrorLines() { return Lines(ReadHere("Verdex.Err")); }
};

TEST_F(ExitHandlerTest, EveryCodeHasItsReport) {
    const std::string dir = Dir().string();
    // A kind of 'E' sends the text to Verdex.Err, 'L' to VERDEX.LOG, and 0 means the code has no
    // report and an empty text.
    struct Case {
        int code;
        char kind;
        std::string text;
    };
    // The table covers codes 0 to 26 without a gap, plus one run-time error number. Codes 2 and 6
    // name files in the start directory, whereas code 3 builds its path from BbsPath, so "C:\BBS"
    // becomes "C:\BBS\STATUS.DAT".
    const Case cases[] = {
        {0, 0, ""},
        {1, 'E', "Invalid Number of Commandline Parameters. Check your VERDEX.BAT file."},
        {2, 'E', "Error Accessing the " + dir + "/VRDX100.DAT file."},
        {3, 'E', "Error Accessing the C:\\BBS\\STATUS.DAT file."},
        {4, 'E', "Error Accessing the USER.LST to search for user #07"},
        {5, 'E', "Error Accessing the VALIDATE.DAT to get the validation information."},
        {6, 'E', "Error Accessing the " + dir + "/VRDXFON.LST for translation information."},
        {7, 'L', "User Entered an Illegal Phone# 404-555-1212"},
        {8, 0, ""},
        {9, 'E', "Error Accessing the USER.LST to update MARTIN KELLER"},
        {10, 0, ""},
        {11, 'L', "3 Minute Inactivity Timer Expired on MARTIN KELLER"},
        {12, 'L', "MARTIN KELLER Dropped Carrier on Verdex..."},
        {13, 'L', "MARTIN KELLER #7 was already validated..."},
        {14, 'L', "Validation Key \"K\" was not found in the VALIDATE.DAT file..."},
        {15, 0, ""},
        {16, 'L', "Dialing Attempts [5] expired before reconnection..."},
        {17, 'L', "User answered \"No\" to the (Continue [y/n]?) and returned to the BBS..."},
        {18, 'L', "SysOp Aborted by pressing the [ESC] key..."},
        {19, 'E', "Error Accessing the SHORTMSG.DAT file..."},
        {20, 'L', "404-555-1212 was listed as a \"Nuisance\" Phone Number."},
        {21, 'L', "MARTIN KELLER exceeded total # of \"User Aborts\"."},
        {22, 'E', "ComPortInit - Invalid Port Number - Error=1"},
        {23, 'E', "ComPortInit - No Hardware Detected for Port - Error=1"},
        {24, 'E', "ComPortInit - Unexpected/Unknown Error = Error=1"},
        {25, 0, ""},
        {26, 'L', "Error in Modem Hangup String [^-~~~], callback aborted."},
        {kIoReadError, 0, ""},
    };
    for (const Case& c : cases) {
        // The text is built from the door state alone, so no run is needed here and the values
        // from SetUp are enough.
        const ExitReport r = ExitReportFor(c.code);
        EXPECT_EQ(r.kind, c.kind) << c.code;
        EXPECT_EQ(r.text, c.text) << c.code;
    }
}

TEST_F(ExitHandlerTest, ReportsGoToTheirLogAndTheBlockIsClosed) {
    // An 'L' report comes first, then the closing line, 69 dashes and a line holding a single
    // blank.
    EXPECT_EQ(EndWith(kExitCarrierLost), kExitCarrierLost);
    EXPECT_THAT(ReadHere("VERDEX.LOG"), EndsWith("MARTIN KELLER Dropped Carrier on Verdex...\r\n"
                                                 "Returning user to TAG v2.6c\r\n" +
                                                 std::string(69, '-') + "\r\n \r\n"));
    // Nothing was pending and the report belongs to the activity log, so the error log is not even
    // created.
    EXPECT_FALSE(Exists("Verdex.Err"));

    EXPECT_EQ(EndWith(kExitShortMessages), kExitShortMessages);
    EXPECT_EQ(ErrorLines().back(), "Error Accessing the SHORTMSG.DAT file...");
}

TEST_F(ExitHandlerTest, PendingErrorsAreReportedFirstButFileNotFoundIsNot) {
    // The DOS error and the run-time I/O error are held separately; when both are set, the DOS
    // line is written first.
    struct Case {
        uint16_t dos;
        uint16_t io;
        std::vector<std::string> lines;
    };
    // DOS errors 2 (file not found) and 18 (no more files) are ordinary results of a search and
    // add no line, but 3 (path not found) does.
    const Case cases[] = {
        {2, 0, {}},
        {3, 0, {"DosError Occured - ERROR[3]"}},
        {18, 0, {}},
        {5, 103, {"DosError Occured - ERROR[5]", "RunTime IO/Error Occured - ERROR[103]"}},
        {0, 6, {"RunTime IO/Error Occured - ERROR[6]"}},
    };
    for (const Case& c : cases) {
        // The file and its started flag are reset together, so each pass writes the box and
        // heading again; the line counts below depend on that.
        std::filesystem::remove(Dir() / "Verdex.Err");
        Door().Log.ErrorLogStarted = false;
        EndWith(kExitValidateFile, [&] {
            // Set as the last thing before Halt, so the handler finds exactly these values.
            Door().LastDosError = c.dos;
            Door().PendingIoError = c.io;
        });
        const auto lines = ErrorLines();
        // Box, empty line, the run's empty line and heading, then the pending lines.
        ASSERT_EQ(lines.size(), 9 + c.lines.size()) << c.dos;
        // Eight lines precede the pending ones and the code's own report follows them. For errors
        // 5 and 103 that makes 11 lines: the pending ones at 8 and 9, the report at 10.
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[8 + i], c.lines[i]);
        EXPECT_EQ(lines.back(),
                  "Error Accessing the VALIDATE.DAT to get the validation information.");
    }
}

TEST_F(ExitHandlerTest, BufferedLinesAreFlushedInOrderAtTheEnd) {
    // Zero to three lines beyond the first four are logged, so each possible remainder has to be
    // brought out by the handler's forced flush.
    for (int buffered = 0; buffered <= 3; ++buffered) {
        std::filesystem::remove(Dir() / "VERDEX.LOG");
        EndWith(kExitNormal, [&] {
            for (int i = 1; i <= 4 + buffered; ++i) LogLine("line " + std::to_string(i));
        });
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 6u + 4 + buffered + 3) << buffered;
        for (int i = 1; i <= 4 + buffered; ++i)
            EXPECT_EQ(lines[5 + i], "line " + std::to_string(i));
        EXPECT_EQ(lines[lines.size() - 3], "Returning user to TAG v2.6c");
    }
}

TEST_F(ExitHandlerTest, ImmediateEndsSkipClosingLinesBusyFileAndGoodbye) {
    OpenLine();
    WriteFile(Dir() / "VRDXNODE.BSY", "Verdex Busy File...\r\n");
    // One line is logged and stays in the buffer. An immediate end skips the forced flush, which
    // is why VERDEX.LOG must not exist afterwards.
    EXPECT_EQ(EndWith(kExitBadParameters, [] { LogLine("kept"); }), kExitBadParameters);
    EXPECT_EQ(ReadHere("VRDXNODE.BSY"), "Verdex Busy File...\r\n");
    EXPECT_EQ(ErrorLines().back(),
              "Invalid Number of Commandline Parameters. Check your VERDEX.BAT file.");
    EXPECT_TRUE(Exists("VRDXNODE.BSY"));
    EXPECT_FALSE(Exists("VERDEX.LOG"));
    EXPECT_THAT(CallerSaw(), Not(HasSubstr("Returning you to")));
    EXPECT_FALSE(ComPort().open);  // the serial shutdown still ran

    // The first run's report is cleared away, so that a Verdex.Err found below could only come
    // from the second run.
    std::filesystem::remove(Dir() / "Verdex.Err");
    EXPECT_EQ(EndWith(kExitLocalConsole), kExitLocalConsole);
    EXPECT_FALSE(Exists("Verdex.Err"));
    EXPECT_FALSE(Exists("VERDEX.LOG"));
}

TEST_F(ExitHandlerTest, NormalEndRemovesTheBusyFileAndSaysGoodbye) {
    OpenLine();
    // The file is claimed inside the run, which makes the run its owner; the handler removes only
    // a busy file the run made.
    EXPECT_EQ(EndWith(kExitNormal, [&] { ASSERT_TRUE(ClaimBusyFile(Dir().string())); }),
              kExitNormal);
    EXPECT_FALSE(Exists("VRDXNODE.BSY"));
    // The goodbye is sent out whole before the serial shutdown.
    EXPECT_THAT(CallerSaw(), EndsWith("Returning you to The Test Board"));
    EXPECT_THAT(transcript, EndsWith("Returning you to The Test Board"));
    EXPECT_THAT(line->DtrHistory(), Not(::testing::Contains(false)));
}

TEST_F(ExitHandlerTest, AlwaysHangUpLogsItDropsDtrAndStillSaysGoodbye) {
    OpenLine();
    Door().Config.HangupOnUser = kHangupAlways;
    EndWith(kExitNormal);
    // The handler itself turned the policy into this flag; the test set only the configuration.
    EXPECT_TRUE(Door().HangUpAtExit);
    EXPECT_THAT(ReadHere("VERDEX.LOG"),
                HasSubstr("Verdex logged user off of the system as instructed\r\n" +
                          std::string(69, '-') + "\r\n \r\n"));
    // The log-off line takes the place of the returning line; the two are alternatives.
    EXPECT_THAT(ReadHere("VERDEX.LOG"), Not(HasSubstr("Returning user to TAG")));
    EXPECT_THAT(line->DtrHistory(), ::testing::Contains(false));
    EXPECT_THAT(transcript, EndsWith("Returning you to The Test Board"));
}

TEST_F(ExitHandlerTest, RowTwentyThreeIsClearedOnlyInAWindowThatHasOne) {
    Window(1, 1, 80, 25);
    GotoXY(1, 23);
    ConsoleWrite("left on row 23");
    // From the top row the handler's line break cannot scroll the window, so row 23 can go blank
    // only by being cleared.
    GotoXY(1, 1);
    EndWith(kExitBadParameters);
    EXPECT_EQ(Row(23), std::string(80, ' '));

    // Row 21 of this window is screen row 23. A handler that went to row 23 without checking the
    // window's height would wipe the dialogue's last line.
    Window(1, 3, 80, 23);  // the dialogue's window: 21 rows
    GotoXY(1, 21);
    ConsoleWrite("last dialogue line");
    GotoXY(1, 21);
    EndWith(kExitBadParameters);
    // Not cleared; the handler's line break has scrolled it up by one.
    EXPECT_EQ(Row(22).substr(0, 18), "last dialogue line");
}

TEST_F(ExitHandlerTest, MaintenanceRunClosesWithDashesOnly) {
    WriteFile(Dir() / "VRDXNODE.BSY", "Verdex Busy File...\r\n");
    EndWith(kExitNormal, [] { Door().MaintenanceMode = true; });
    const auto lines = LogLines();
    // Six opening lines, the dashes and the blank line: a maintenance run has no caller to return,
    // so the returning line is left out.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], std::string(69, '-'));
    EXPECT_EQ(lines[7], " ");
    EXPECT_TRUE(Exists("VRDXNODE.BSY"));
    EXPECT_THAT(transcript, Not(HasSubstr("Returning you to")));
}

TEST_F(ExitHandlerTest, DeclinedCallerIsCountedOnlyWithALimit) {
    EndWith(kExitUserDeclined);
    EXPECT_FALSE(Exists("USERABRT.LST"));
    auto lines = LogLines();
    EXPECT_EQ(lines[6], "User answered \"No\" to the (Continue [y/n]?) and returned to the BBS...");
    EXPECT_EQ(lines[7], "Returning user to TAG v2.6c");

    // A fresh log keeps the indexes below the same as in the first run.
    std::filesystem::remove(Dir() / "VERDEX.LOG");
    Door().Config.UserAborts = 3;
    EndWith(kExitUserDeclined);
    lines = LogLines();
    EXPECT_EQ(lines[6], "User answered \"No\" to the (Continue [y/n]?) and returned to the BBS...");
    EXPECT_NE(lines[7], "Returning user to TAG v2.6c");  // the abort list's own line
    EXPECT_EQ(lines[8], "Returning user to TAG v2.6c");
    EXPECT_TRUE(Exists("UserAbrt.Lst") || Exists("USERABRT.LST"));
}

// A run that ended before it got in, or was turned away, leaves a busy file it did not make:
// it is another node's.
TEST_F(ExitHandlerTest, ABusyFileTheRunDidNotMakeStays) {
    OpenLine();
    WriteFile(Dir() / "VRDXNODE.BSY", "Verdex Busy File...\r\n");
    // One code without a report, one reported in each log, and one run-time error.
    for (const int code :
         std::vector<int>{kExitNormal, kExitCarrierLost, kExitInvalidPort, kIoWriteError}) {
        EXPECT_EQ(EndWith(code), code);
        EXPECT_EQ(ReadHere("VRDXNODE.BSY"), "Verdex Busy File...\r\n") << code;
    }
}

// A log that cannot be written while the run ends: every step of the handler still happens, the
// run keeps its code and the host is told which log failed.
TEST_F(ExitHandlerTest, ALogThatCannotBeWrittenDoesNotCutTheHandlerShort) {
    struct Case {
        const char* what;
        const char* log;  // made a directory, so it cannot be opened
        int code;
    };
    const Case cases[] = {
        {"error log, a code it reports", "Verdex.Err", kExitShortMessages},
        {"activity log, a code it reports", "VERDEX.LOG", kExitCarrierLost},
        {"activity log, a run-time error", "VERDEX.LOG", kIoReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass closed the port and left its DTR changes on the old line. A new line
        // makes the hang-up and goodbye seen below belong to this pass.
        DetachComChip(1);
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
        OpenLine();
        Door().Config.HangupOnUser = kHangupAlways;
        // Otherwise a message left by an earlier case could satisfy the check on the host's text.
        ClearHostDiagnostic();
        std::filesystem::create_directory(Dir() / c.log);
        const int code = EndWith(c.code, [&] {
            ASSERT_TRUE(ClaimBusyFile(Dir().string()));
            // This ends the run from inside the body, so the third case reaches the handler as a
            // real run-time error and not through Halt.
            if (c.code == kIoReadError) RunTimeError(kIoReadError, "read", "X.LST");
        });
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(Exists("VRDXNODE.BSY"));
        EXPECT_FALSE(OwnsBusyFile());
        EXPECT_THAT(line->DtrHistory(), ::testing::Contains(false));  // hung up
        EXPECT_THAT(CallerSaw(), EndsWith("Returning you to The Test Board"));
        EXPECT_FALSE(ComPort().open);
        const std::string host = HostDiagnosticText("verdex", c.code);
        EXPECT_THAT(host, HasSubstr((Dir() / c.log).string())) << host;
        // The log that can be written still gets the run's lines.
        if (std::string(c.log) == "Verdex.Err") {
            EXPECT_THAT(ReadHere("VERDEX.LOG"),
                        HasSubstr("Verdex logged user off of the system as instructed"));
        } else {
            const std::string errors = ReadHere("Verdex.Err");
            // The activity log's failure is itself recorded in the error log. This check also
            // gives the next one its meaning, since two failed searches would compare equal.
            EXPECT_THAT(errors, HasSubstr("] opening the log VERDEX.LOG\r\n"));
            // Said once, though every line of the log failed.
            EXPECT_EQ(errors.find("opening the log"), errors.rfind("opening the log"));
        }
        // The blocked name is a directory here and may have to be an ordinary log in the next
        // case, so both names are freed.
        std::filesystem::remove_all(Dir() / c.log);
        std::filesystem::remove(Dir() / "VERDEX.LOG");
        std::filesystem::remove(Dir() / "Verdex.Err");
    }
}

TEST_F(ExitHandlerTest, RunTimeErrorNamesTheOperationAndEndsWithoutAReportOfItsOwn) {
    const int code =
        EndWith(kExitNormal, [] { RunTimeError(kIoWriteError, "writing to", "X.LST"); });
    // The error's number wins over the kExitNormal given to EndWith, because Halt is not reached.
    EXPECT_EQ(code, kIoWriteError);
    EXPECT_EQ(ErrorLines().back(), "RunTime Error [101] writing to X.LST");
    // A run-time error is not an immediate end: the closing lines are still written.
    EXPECT_THAT(ReadHere("VERDEX.LOG"), HasSubstr("Returning user to TAG v2.6c\r\n"));
}

TEST_F(ExitHandlerTest, TerminationSignalEndsTheRunAsALostCarrier) {
    const int code = Run([] {
        InstallExitHandler();
        RaiseTerminationRequest(SIGHUP);
        // Nothing here halts the run. The request must be noticed during Delay; if it were not,
        // the test would hang instead of failing.
        for (;;) Delay(1);
    });
    EXPECT_EQ(code, kExitCarrierLost);
    EXPECT_THAT(ReadHere("VERDEX.LOG"),
                HasSubstr("MARTIN KELLER Dropped Carrier on Verdex...\r\n"));
}

}  // namespace
}  // namespace doortest
