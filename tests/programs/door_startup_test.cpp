// The real verdex on a tagbbs demo board and a modemsim line: how start-up ends, what the
// logs and the busy file show afterwards, and how the board's runner reports the code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programs/program_fixture.h"
#include "support/other_node.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace programs {
namespace {

const std::string kDashes(69, '-');

// A caller who presses a key at the title's pause, waits for the opening screen and hangs up.
const char* kHangUpAfterOpening =
    "timeout 60\n"
    "expect \"Press any Key to Continue\"\n"
    "send \" \"\n"
    "expect \"It only takes a minute.\"\n"
    "hangup\n";

class DoorProgramTest : public ::testing::Test {
protected:
    // modemsim in a call with a caller script written into a scratch directory.
    std::unique_ptr<ModemSim> CallWithScript(const std::string& script) {
        WriteWholeFile(scratch_.Path() / "caller.scr", script);
        return std::make_unique<ModemSim>(
            std::vector<std::string>{"--call", (scratch_.Path() / "caller.scr").string()},
            scratch_.Path());
    }
    TempDir scratch_;
};

TEST_F(DoorProgramTest, CallerSeesTitleAndOpeningScreenAndTheRunIsLogged) {
    auto modem = CallWithScript(kHangUpAfterOpening);
    Board board(modem->Url());
    RunResult r = board.RunDoor({"19200", "60", "2", "1", "1"});
    ASSERT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(r.exitCode, 12) << r.out << r.err;

    // The local transcript carries the same dialogue.
    EXPECT_THAT(r.out, HasSubstr("You Need to be Validated"));
    EXPECT_THAT(r.out, HasSubstr("   Verdex v1.01S - AutoValidation Manager for TAG v2.6c1    "));
    EXPECT_THAT(r.out, HasSubstr("Hello Martin Keller!"));
    EXPECT_THAT(r.out, HasSubstr("COM1 on " + modem->Url() + " (VRDXHOST.CFG line 4)"));
    EXPECT_THAT(modem->Log(), Not(HasSubstr("script failed")));

    const auto log = DosLines(board.ReadDoorFile("VERDEX.LOG"));
    ASSERT_GE(log.size(), 18u) << board.ReadDoorFile("VERDEX.LOG");
    EXPECT_THAT(log[1], HasSubstr("Verdex Log File - Created by: Verdex Standard"));
    EXPECT_EQ(log[5], "");
    EXPECT_EQ(log[6], " ");
    EXPECT_EQ(log[8], kDashes);
    EXPECT_EQ(log[9].rfind("Door Activated on ", 0), 0u);
    // Which line COM1 is on, and which line of VRDXHOST.CFG said so (LogLevel 2 and up).
    EXPECT_EQ(log[10], "COM1 on " + modem->Url() + " (VRDXHOST.CFG line 4)");
    EXPECT_EQ(log[11], "Verdex Busy File Created...");
    EXPECT_EQ(log[12], "Validation attempt on : MARTIN KELLER #2");
    const std::vector<std::string> closing(log.end() - 5, log.end());
    EXPECT_EQ(closing, (std::vector<std::string>{"MARTIN KELLER Dropped Carrier on Verdex...",
                                                 "Verdex Busy File Deleted...",
                                                 "Returning user to TAG v2.6c", kDashes, " "}));
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_FALSE(board.DoorFileExists("Verdex.Err"));
}

// Every way start-up ends with a code of its own, on the real programs: the code, what the
// local screen showed, how Verdex.Err ends ("{door}" is the door directory) and whether the
// activity log was written. The in-process start-up tests go through each case in detail;
// this table makes sure the built door and the demo board agree with them.
struct StartUpEnd {
    const char* what;
    std::vector<std::string> args;
    void (*spoil)(const Board&);  // or nothing
    int code;
    const char* shown;         // in the local transcript, or empty
    std::string errorEnd;      // the end of Verdex.Err, or empty for no error log
    const char* activityLine;  // in VERDEX.LOG, or empty for no activity log
};

const StartUpEnd kStartUpEnds[] = {
    {"four parameters",
     {"19200", "60", "2", "1"},
     nullptr,
     1,
     "%7=Comport Number (Hard Code This",
     "Invalid Number of Commandline Parameters. Check your VERDEX.BAT file.\r\n",
     ""},
    {"baud 0",
     {"0", "60", "2", "1", "1"},
     nullptr,
     25,
     "Verdex can't validate phone numbers from a local console!",
     "",
     ""},
    {"port 5",
     {"19200", "60", "2", "1", "5"},
     nullptr,
     22,
     "Invalid port number: 5",
     "ComPortInit - Invalid Port Number - Error=1\r\nReturning user to TAG \r\n" +
         std::string(69, '-') + "\r\n \r\n",
     ""},
    {"already validated",
     {"19200", "60", "4", "1", "1"},
     nullptr,
     13,
     "You Are Already Validated",
     "",
     "GRACE OKAFOR #4 was already validated...\r\n"},
    {"user past the end",
     {"19200", "60", "99", "0", "1"},
     nullptr,
     4,
     "Unable to Read User.lst",
     "Error Accessing the USER.LST to search for user #99\r\n",
     "Returning user to TAG"},
    {"no VRDX100.DAT",
     {"19200", "60", "4", "1", "1"},
     [](const Board& b) { b.RemoveDoorFile("VRDX100.DAT"); },
     2,
     "",
     "Error Accessing the {door}/VRDX100.DAT file.\r\n",
     ""},
    {"598-byte VRDX100.DAT",
     {"19200", "60", "4", "1", "1"},
     [](const Board& b) {
         b.WriteDoorFile("VRDX100.DAT", b.ReadDoorFile("VRDX100.DAT").substr(0, 598));
     },
     13,
     "Unable to Read VRdx100.dat",
     "",
     "GRACE OKAFOR #4 was already validated...\r\n"},
    {"no STATUS.DAT",
     {"19200", "60", "4", "1", "1"},
     [](const Board& b) { fs::remove(b.BbsDir() / "STATUS.DAT"); },
     3,
     "",
     "Error Accessing the C:\\BBS\\STATUS.DAT file.\r\n",
     "Returning user to TAG"},
    {"no board directory",
     {"19200", "60", "4", "1", "1"},
     [](const Board& b) {
         ConfigRecord c = b.Config();
         c.BbsPath.assign("C:\\NOBBS");
         b.WriteConfig(c);
     },
     3,
     "",
     "DosError Occured - ERROR[3]\r\nError Accessing the C:\\NOBBS\\STATUS.DAT file.\r\n",
     "Returning user to TAG"},
};

TEST_F(DoorProgramTest, StartUpEndsWithTheRightCodeAndReport) {
    for (const StartUpEnd& c : kStartUpEnds) {
        SCOPED_TRACE(c.what);
        auto modem = CallWithScript("pause 60000\n");
        Board board(modem->Url());
        if (c.spoil) c.spoil(board);
        RunResult r = board.RunDoor(c.args);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.code) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.shown));
        const std::string errors = board.ReadDoorFile("Verdex.Err");
        std::string end = c.errorEnd;
        if (const auto at = end.find("{door}"); at != std::string::npos)
            end.replace(at, 6, fs::canonical(board.DoorDir()).string());
        if (end.empty()) {
            EXPECT_FALSE(board.DoorFileExists("Verdex.Err")) << errors;
        } else {
            EXPECT_THAT(errors, ::testing::EndsWith(end));
            // "File not found" is the ordinary answer of an existence test and not reported.
            EXPECT_EQ(errors.find("DosError") != std::string::npos,
                      end.find("DosError") != std::string::npos);
        }
        if (*c.activityLine) {
            EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr(c.activityLine));
        } else {
            // Codes 1, 2 and 25 end at once; before VRDX100.DAT is read the closing lines go
            // to the error log's file.
            EXPECT_FALSE(board.DoorFileExists("VERDEX.LOG"));
        }
        EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    }
}

TEST_F(DoorProgramTest, NoCarrierAndNoLine) {
    {
        ModemSim idle({}, scratch_.Path());  // not in a call: the carrier is off
        Board board(idle.Url());
        RunResult r = board.RunDoor({"19200", "60", "2", "1", "1"});
        EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
        // Before the configuration is read the closing lines go to the error log's file.
        EXPECT_THAT(
            board.ReadDoorFile("Verdex.Err"),
            HasSubstr("Verdex User  Dropped Carrier on Verdex...\r\nReturning user to TAG \r\n"));
    }
    {
        Board board("rfc2217://127.0.0.1:1");  // nobody listens there
        RunResult r = board.RunDoor({"19200", "60", "2", "1", "1"});
        EXPECT_EQ(r.exitCode, 23) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("No hardware for port 1"));
        EXPECT_THAT(board.ReadDoorFile("Verdex.Err"),
                    HasSubstr("ComPortInit - No Hardware Detected for Port - Error=2\r\n"));
    }
}

TEST_F(DoorProgramTest, AnotherNodesBusyFileTurnsTheCallerAwayAndStays) {
    auto modem = CallWithScript(
        "timeout 60\nexpect \"Returning you to The Callback Corner\"\nlog goodbye-heard\npause "
        "60000\n");
    Board board(modem->Url());
    const support::OtherNode node2(board.DoorDir() / "VRDXNODE.BSY");
    ASSERT_TRUE(node2.Held());
    RunResult r = board.RunDoor({"19200", "60", "2", "1", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Another NODE is using Verdex right now. Please try it again\r\n"
                                 "in a couple of minutes. \r\n"));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"),
                HasSubstr("Verdex is being used by anaother node...\r\n"
                          "Returning user to TAG v2.6c\r\n"));
    EXPECT_EQ(board.ReadDoorFile("VRDXNODE.BSY"), support::kOtherNodesBusyFile);
    // The goodbye reached the caller whole, before the port was given back.
    EXPECT_TRUE(modem->Raw().WaitForOutput("goodbye-heard", std::chrono::seconds(30), true))
        << modem->Log();
}

TEST_F(DoorProgramTest, TerminationWhileWaitingEndsAsALostCarrier) {
    auto modem = CallWithScript("pause 60000\n");
    Board board(modem->Url());
    auto door = board.StartDoor({"19200", "60", "2", "1", "1"});
    ASSERT_TRUE(door->WaitForOutput("Press any Key to Continue", std::chrono::seconds(60)));
    EXPECT_TRUE(board.DoorFileExists("VRDXNODE.BSY"));
    door->Signal(SIGTERM);
    RunResult r = door->Wait(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 12);
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"),
                HasSubstr("MARTIN KELLER Dropped Carrier on Verdex...\r\n"));
}

TEST_F(DoorProgramTest, BoardRunnerReportsTheCodeAndItsMeaning) {
    auto modem = CallWithScript("pause 60000\n");
    Board board(modem->Url());
    RunResult r = RunProgramToEnd(
        {BinPath("tagbbs"), "door", board.Root().string(), "19200", "60", "4", "1", "1"},
        board.Root());
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_THAT(r.out,
                HasSubstr("verdex ended with exit code 13: the caller is already validated"));
}

}  // namespace
}  // namespace programs
