// The door's start-up: every way it can end, what it shows, logs and leaves behind, and the
// command-line number format.
#include <gmock/gmock.h>

#include "door/busy_file.h"
#include "door/door_fixture.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"
#include "support/other_node.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace doortest {
namespace {

namespace fs = std::filesystem;

// Another node's door, inside while a case runs.
std::optional<support::OtherNode> g_otherNode;

struct NumberCase {
    const char* text;
    uint16_t value;
};
// Leading spaces, a sign and "$" for hex are accepted, the sign before the "$". The result keeps
// the low 16 bits: 70000 - 65536 gives 4464, 65536 gives 0 and -3 wraps to 65533. Text that is not
// a number to its very end counts as 0 altogether, so "12x" is not 12, and a trailing space turns
// "2400 " into 0.
const NumberCase kNumbers[] = {
    {"2400", 2400}, {"  2400", 2400}, {"+7", 7},       {"-3", 65533},    {"$1F", 31},
    {"$ff", 255},   {"-$1", 65535},   {"70000", 4464}, {"0", 0},         {"", 0},
    {"abc", 0},     {"12x", 0},       {"2400 ", 0},    {"$", 0},         {"-", 0},
    {"$G1", 0},     {"1$2", 0},       {"65536", 0},    {"65535", 65535},
};

TEST(ParseNumberParameter, ReadsDecimalAndHexCutTo16Bits) {
    for (const auto& c : kNumbers) EXPECT_EQ(ParseNumberParameter(c.text), c.value) << c.text;
}

// The dot is looked for in the whole path, not just in the file name, so a dot in a directory ends
// the result early: "/opt/v1.0/verdex" becomes "/opt/v1".
TEST(ProgramName, CutsBeforeTheFirstDot) {
    EXPECT_EQ(ProgramName("/opt/door/VERDEX.EXE"), "/opt/door/VERDEX");
    EXPECT_EQ(ProgramName("/opt/door/verdex"), "/opt/door/verdex");  // no extension here
    EXPECT_EQ(ProgramName("/opt/v1.0/verdex"), "/opt/v1");
}

class CommandLineTest : public DoorTest {};

// Minutes are held between 5 and 450. Text that is no number ends at 5, and -3 is compared as a
// signed value: taken as 65533 it would end at 450. ANSI is on for exactly "1"; "01" and "1 " are
// other strings.
TEST_F(CommandLineTest, ClampsMinutesAndReadsAnsiExactly) {
    struct Case {
        const char* minutes;
        int16_t allowed;
        const char* ansi;
        bool on;
    };
    const Case cases[] = {{"0", 5, "1", true},   {"-3", 5, "01", false}, {"500", 450, "Y", false},
                          {"x", 5, "ON", false}, {"60", 60, "", false},  {"450", 450, "1 ", false}};
    for (const Case& c : cases) {
        // The order is baud rate, minutes, user number, ANSI switch and port. The constant ones
        // differ from each other and are checked in each round, so a mixed-up order shows.
        Door().Arguments = {"2400", c.minutes, "3", c.ansi, "1"};
        ParseCommandLine();
        EXPECT_EQ(Door().MinutesAllowed, c.allowed) << c.minutes;
        EXPECT_EQ(Door().AnsiEnabled, c.on) << "'" << c.ansi << "'";
        EXPECT_EQ(Door().UserNumber, 3);
        EXPECT_EQ(Door().Baud, 2400);
        EXPECT_EQ(Door().ComPortNumber, 1);
    }
}

class StartUpTest : public DoorTest {
protected:
    // Runs the start-up inside the test process and returns the exit code it ended with.
    // PrepareRun has to hand over the arguments before StartUp uses them. The transcript and the
    // files are left to the tests, which clear or delete them between calls where old text would
    // blur a check.
    int StartDoor(std::vector<std::string> args) {
        // Each run starts from program-start state, as a new process would.
        ResetDoorState();
        LineCount() = 0;
        return Run([&] {
            PrepareRun(args, "/opt/door/VERDEX.EXE");
            StartUp();
        });
    }
    // Builds a parameter list of the right length in command-line order, which is not the order of
    // this function's own parameters: Args("9", "1", "2400") gives 2400, 60, 9, 1, 1.
    static std::vector<std::string> Args(const char* user = "2", const char* port = "1",
                                         const char* baud = "57600") {
        return {baud, "60", user, "1", port};
    }
    // Until the configuration is loaded, activity lines go to this file too, so the early ends
    // leave no VERDEX.LOG.
    std::string ErrorLog() { return ReadHere("Verdex.Err"); }
    std::string ActivityLog() { return ReadHere("VERDEX.LOG"); }
};

TEST_F(StartUpTest, WrongParameterCountShowsUsageAndLogsOnlyTheError) {
    TestBoard board(Dir());
    board.Write();
    for (const auto& args : {std::vector<std::string>{"2400", "60", "2", "1"},
                             std::vector<std::string>{"2400", "60", "2", "1", "1", "x"}}) {
        // Otherwise the text of the first round would satisfy the checks of the second.
        transcript.clear();
        EXPECT_EQ(StartDoor(args), kExitBadParameters);
        EXPECT_THAT(transcript,
                    HasSubstr("\a\aUsage for Verdex is: /opt/door/VERDEX %1 %2 %3 %6 %7\r\n"
                              "\r\n%1=Users Baud Rate - Or Locked Rate if you are LOCKED"));
        EXPECT_THAT(transcript,
                    HasSubstr(" Update Trashcan Phone List: \"/opt/door/VERDEX /M\"\r\n"
                              " To Create a NEW Trashcan File Simply Execute FONBUILD.EXE \r\n"));
        EXPECT_THAT(transcript, Not(HasSubstr("Returning you to")));
    }
    const auto lines = Lines(ErrorLog());
    // The error is the last line, so no closing lines were written after it.
    EXPECT_EQ(lines.back(),
              "Invalid Number of Commandline Parameters. Check your VERDEX.BAT file.");
    EXPECT_FALSE(Exists("VERDEX.LOG"));
    EXPECT_TRUE(line->Sent().empty());
}

// With /M as the first parameter the count is not checked: one parameter and three both reach the
// maintenance run and its normal exit.
TEST_F(StartUpTest, MaintenanceSwitchInEitherCaseTakesAnyParameters) {
    TestBoard board(Dir());
    board.Write();
    WriteFile(Dir() / "VRDXTRSH.FON", "");
    for (const auto& args :
         {std::vector<std::string>{"/m"}, std::vector<std::string>{"/M", "1", "2"}}) {
        // A log left over would let the second round pass on the lines of the first. Removing a
        // file that is not there, as in the first round, is no error.
        std::filesystem::remove(Dir() / "VERDEX.LOG");
        WriteFile(Dir() / "VRDXNODE.BSY", "Verdex Busy File...\r\n");
        EXPECT_EQ(StartDoor(args), kExitNormal) << args[0];
        EXPECT_TRUE(Door().MaintenanceMode);
        EXPECT_THAT(transcript, Not(HasSubstr("Usage for Verdex")));
        const auto log = Lines(ActivityLog());
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], std::string(69, '-'));
        EXPECT_THAT(ActivityLog(), Not(HasSubstr("Returning user to TAG")));
        EXPECT_TRUE(Exists("VRDXNODE.BSY"));  // a maintenance run leaves the busy file alone
    }
}

// A baud rate or a port of 0 means a local console. "fast" and "12x" are not numbers, so they read
// as 0 and end the same way. No board is written, as this end comes before its files are needed.
TEST_F(StartUpTest, LocalConsoleEndsBeforeThePortWithNothingLogged) {
    for (const auto& args :
         {Args("2", "1", "0"), Args("2", "1", "fast"), Args("2", "1", "12x"), Args("2", "0")}) {
        transcript.clear();
        const int32_t before = NowSeconds();
        EXPECT_EQ(StartDoor(args), kExitLocalConsole);
        EXPECT_THAT(transcript,
                    HasSubstr("\aVerdex can't validate phone numbers from a local console!"));
        EXPECT_GE(NowSeconds() - before, 3);  // the pause (on the test clock)
        EXPECT_TRUE(Door().LocalConsole);
        EXPECT_FALSE(ComPort().open);
    }
    EXPECT_FALSE(Exists("Verdex.Err"));
    EXPECT_FALSE(Exists("VERDEX.LOG"));
}

TEST_F(StartUpTest, PortFailuresAreShownAndLoggedWithTheDriverResult) {
    // Port 2 is a valid number but now has no chip behind it, so its row passes the range check
    // and ends with driver result 2. Port 5 fails the range check with result 1.
    RemoveComChip(2);
    struct Case {
        const char* port;
        int code;
        const char* shown;
        const char* logged;
    };
    const Case cases[] = {
        {"5", kExitInvalidPort, "Invalid port number: 5",
         "ComPortInit - Invalid Port Number - Error=1"},
        {"2", kExitNoHardware, "No hardware for port 2",
         "ComPortInit - No Hardware Detected for Port - Error=2"},
    };
    for (const Case& c : cases) {
        transcript.clear();
        EXPECT_EQ(StartDoor(Args("2", c.port)), c.code) << c.port;
        EXPECT_THAT(transcript, HasSubstr(c.shown));
        // The closing lines follow in the same file: the log file is not configured yet.
        EXPECT_THAT(ErrorLog(), HasSubstr(std::string(c.logged) + "\r\nReturning user to TAG \r\n" +
                                          std::string(69, '-') + "\r\n \r\n"));
    }
}

// The line is opened before the start-up tries to do so. An installed driver does not end the run:
// the result is kept, the 2400 asked for is not applied, and the run goes on until user 9, past
// the end of the user file, stops it.
TEST_F(StartUpTest, DriverAlreadyInstalledLeavesTheLineAsItIs) {
    TestBoard board(Dir());
    board.Write();
    OpenLine();  // 57600 bit/s
    EXPECT_EQ(StartDoor(Args("9", "1", "2400")), kExitUserFile);
    EXPECT_THAT(transcript, HasSubstr("Driver already installed"));
    EXPECT_EQ(Door().ComResult, kComAlreadyInstalled);
    EXPECT_EQ(line->Settings().baud, 57600u);
}

TEST_F(StartUpTest, NoCarrierStartsTheErrorLogFileWithTheActivityBox) {
    TestBoard board(Dir());
    board.Write();
    line->SetCarrier(false);
    EXPECT_EQ(StartDoor(Args()), kExitCarrierLost);
    // Before the configuration is loaded the activity log is the error log's file.
    const auto lines = Lines(ErrorLog());
    // A new log begins with its box and an empty line, 0 to 5; then come the message and three
    // closing lines: 6 + 1 + 3 = 10. The carrier is checked before a user record is read, so the
    // message has no name in it.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_THAT(lines[1], HasSubstr("Verdex Log File - Created by: Verdex Standard"));
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Verdex User  Dropped Carrier on Verdex...");
    EXPECT_EQ(lines[7], "Returning user to TAG ");
    EXPECT_EQ(lines[8], std::string(69, '-'));
    EXPECT_EQ(lines[9], " ");
    EXPECT_FALSE(Exists("VERDEX.LOG"));
}

TEST_F(StartUpTest, MissingConfigurationEndsAtOnce) {
    TestBoard board(Dir());
    board.Write();
    std::filesystem::remove(Dir() / "VRDX100.DAT");
    EXPECT_EQ(StartDoor(Args()), kExitConfigMissing);
    const auto lines = Lines(ErrorLog());
    EXPECT_EQ(lines.back(), "Error Accessing the " + (Dir() / "VRDX100.DAT").string() + " file.");
    EXPECT_THAT(ErrorLog(), Not(HasSubstr("Returning user")));
    EXPECT_THAT(transcript, Not(HasSubstr("Returning you to")));
}

TEST_F(StartUpTest, ShortConfigurationIsReportedAndTheRunGoesOn) {
    TestBoard board(Dir());
    board.Write();
    std::string bytes = ReadHere("VRDX100.DAT");
    // The file still opens, but 598 bytes are too few for the whole configuration record, so the
    // read fails and not the search for the file.
    WriteFile(Dir() / "VRDX100.DAT", bytes.substr(0, 598));
    // The key is queued before the run because StartDoor returns when the start-up is over; it
    // answers "Press any Key to Continue".
    Type("\r");
    EXPECT_EQ(StartDoor(Args()), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("Unable to Read VRdx100.dat"));
    EXPECT_THAT(transcript, HasSubstr("You Need to be Validated"));
}

TEST_F(StartUpTest, MissingStatusFileEndsWithItsName) {
    TestBoard board(Dir());
    board.Write();
    std::filesystem::remove(Dir() / "BBS" / "STATUS.DAT");
    EXPECT_EQ(StartDoor(Args()), kExitStatusFile);
    EXPECT_THAT(ErrorLog(), HasSubstr("Error Accessing the " + board.config.BbsPath.str() +
                                      "\\STATUS.DAT file.\r\n"));
    EXPECT_THAT(ErrorLog(), Not(HasSubstr("DosError")));  // "file not found" is ordinary
    // The run header and the closing lines are in the activity log; the busy file never came.
    const auto log = Lines(ActivityLog());
    EXPECT_EQ(log[6], " ");
    EXPECT_EQ(log[9].rfind("Door Activated on January 05, 1993 at 09:30:", 0), 0u) << log[9];
    // The version after TAG is still blank at this point; ends that come after STATUS.DAT has been
    // read print v2.6c.
    EXPECT_EQ(log[10], "Returning user to TAG ");
    EXPECT_FALSE(Exists("VRDXNODE.BSY"));
}

TEST_F(StartUpTest, UserFileInTheFallbackDirectoryIsFound) {
    TestBoard board(Dir());
    // Puts USER.LST and VALIDATE.DAT into the board directory; the data directory, which is
    // searched first, does not have them.
    board.Write("BBS");
    Type("\r");
    EXPECT_EQ(StartDoor(Args()), kExitNormal);
    EXPECT_THAT(ActivityLog(), HasSubstr("Validation attempt on : MARTIN KELLER #2\r\n"));
}

TEST_F(StartUpTest, RecordZeroAsCallerGoesOn) {
    TestBoard board(Dir());
    board.Write();
    Type("\r");
    EXPECT_EQ(StartDoor(Args("0")), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("You Need to be Validated"));
}

// The ends of start-up with a code of their own: the code, and where each says why. Each row
// runs on a fresh board ("{bbs}" in a text is the board directory as configured).
enum class Seen { Screen, Caller, ErrorLog, ActivityLog };
// One place to look and a text to find there. Screen means the local transcript and Caller what
// went over the line, so a row can demand that the caller was told.
struct Report {
    Seen where;
    std::string text;
};
// One row of the table. Changes made by prepare are written out with the board, while spoil works
// on the finished files. The name becomes part of the test's name, so it must be unique and free
// of blanks and punctuation.
struct StartUpEnd {
    const char* name;
    void (*prepare)(TestBoard&);         // before the board is written, or nothing
    const char* dataDir;                 // where USER.LST and VALIDATE.DAT go
    void (*spoil)(const fs::path& dir);  // after the board is written, or nothing
    const char* user;
    int code;
    std::vector<Report> reports;
};

std::vector<StartUpEnd> StartUpEndCases() {
    const char adultKey = static_cast<char>(DefaultConfig().AdultKey);
    return {
        {"BoardDirectoryMissingIsPathNotFound",
         [](TestBoard& b) { b.config.BbsPath.assign((b.root / "NOBBS").string()); },
         "DATA",
         nullptr,
         "2",
         kExitStatusFile,
         {{Seen::ErrorLog,
           "DosError Occured - ERROR[3]\r\nError Accessing the {bbs}\\STATUS.DAT file.\r\n"}}},
        {"UserPastTheEndCannotBeRead",
         nullptr,
         "DATA",
         nullptr,
         "9",
         kExitUserFile,
         {{Seen::Screen, "Unable to Read User.lst"},
          {Seen::ErrorLog, "Error Accessing the USER.LST to search for user #9\r\n"}}},
        // The primary data directory's existence test is a directory search too: a directory
        // that is not there is reported as "path not found" when the run then ends.
        {"PrimaryDataDirectoryMissingIsPathNotFound",
         nullptr,
         "BBS",
         [](const fs::path& dir) { fs::remove_all(dir / "DATA"); },
         "9",
         kExitUserFile,
         {{Seen::ErrorLog,
           "DosError Occured - ERROR[3]\r\nError Accessing the "
           "USER.LST to search for user #9\r\n"}}},
        {"UserNumberIsLoggedAsTyped",
         nullptr,
         "DATA",
         nullptr,
         "$40",
         kExitUserFile,
         {{Seen::ErrorLog, "search for user #$40\r\n"}}},
        {"AlreadyValidatedCallerIsTurnedAway",
         nullptr,
         "DATA",
         nullptr,
         "3",
         kExitAlreadyValidated,
         {{Seen::Caller, "You Are Already Validated\r\n"},
          {Seen::ActivityLog,
           "GRACE OKAFOR #3 was already validated...\r\nReturning user to TAG v2.6c\r\n"},
          {Seen::Screen, "Returning you to The Test Board"}}},
        {"AbortLimitReached",
         [](TestBoard& b) { b.config.UserAborts = 2; },
         "DATA",
         [](const fs::path& dir) {
             WriteFile(dir / "USERABRT.LST",
                       "MARTIN KELLER  01/02/93\r\nMARTIN KELLER  01/03/93\r\n");
         },
         "2",
         kExitUserAborts,
         {{Seen::Caller,
           "You have aborted this door 1 to many times. Door is no longer available!"},
          {Seen::ActivityLog, "MARTIN KELLER exceeded total # of \"User Aborts\".\r\n"}}},
        {"ValidationKeyMissing",
         [](TestBoard& b) { b.validations = {TestBoard::Key('K')}; },
         "DATA",
         nullptr,
         "2",
         kExitNoValidationKey,
         {{Seen::Caller, "\aError Accessing Validation Information. Please Inform the SysOp!"},
          {Seen::ActivityLog, std::string("Validation Key \"") + adultKey +
                                  "\" was not found in the VALIDATE.DAT file...\r\n"}}},
        {"ValidationFileMissing",
         nullptr,
         "DATA",
         [](const fs::path& dir) { fs::remove(dir / "DATA" / "VALIDATE.DAT"); },
         "2",
         kExitValidateFile,
         {{Seen::ErrorLog,
           "Error Accessing the VALIDATE.DAT to get the validation information.\r\n"}}},
        {"AnotherNodesBusyFileTurnsTheCallerAwayAndStays",
         [](TestBoard& b) { b.config.LogLevel = 2; },
         "DATA",
         [](const fs::path& dir) { g_otherNode.emplace(dir / "VRDXNODE.BSY"); },
         "2",
         kExitNormal,
         {{Seen::Caller,
           "Another NODE is using Verdex right now. Please try it again\r\n"
           "in a couple of minutes. \r\n"},
          {Seen::ActivityLog,
           "Verdex is being used by anaother node...\r\n"
           "Returning user to TAG v2.6c\r\n"}}},
    };
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// StartUpEnd; without it a failing row would be shown as raw bytes.
void PrintTo(const StartUpEnd& c, std::ostream* os) {
    *os << c.name;
}

class StartUpEnds : public StartUpTest, public ::testing::WithParamInterface<StartUpEnd> {};

TEST_P(StartUpEnds, WithItsCodeAndReport) {
    const StartUpEnd& c = GetParam();
    TestBoard board(Dir());
    if (c.prepare) c.prepare(board);
    board.Write(c.dataDir);
    if (c.spoil) c.spoil(Dir());
    EXPECT_EQ(StartDoor(Args(c.user)), c.code);
    for (const Report& report : c.reports) {
        std::string text = report.text;
        if (const auto at = text.find("{bbs}"); at != std::string::npos)
            text.replace(at, 5, board.config.BbsPath.str());
        switch (report.where) {
            case Seen::Screen:
                EXPECT_THAT(transcript, HasSubstr(text));
                break;
            case Seen::Caller:
                EXPECT_THAT(CallerSaw(), HasSubstr(text));
                break;
            case Seen::ErrorLog:
                EXPECT_THAT(ErrorLog(), HasSubstr(text));
                break;
            case Seen::ActivityLog:
                EXPECT_THAT(ActivityLog(), HasSubstr(text));
                break;
        }
    }
    // Every one of these ends takes the busy file with it, or never made one; another node's
    // stays as it was.
    if (g_otherNode) {
        EXPECT_EQ(ReadHere("VRDXNODE.BSY"), support::kOtherNodesBusyFile);
        g_otherNode.reset();
    } else {
        EXPECT_FALSE(Exists("VRDXNODE.BSY"));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, StartUpEnds, ::testing::ValuesIn(StartUpEndCases()),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(StartUpTest, AdultAndKidsKeysAtTheBoundaryAge) {
    const int year = TestMorning().year;
    struct Case {
        uint8_t adultAge;
        int age;
        char key;
        const char* logged;
    };
    // The limit itself counts as adult: with 21, age 21 gets '~' and age 20 gets 'K'. A limit of 0
    // switches the age check off, so a caller of 12 gets the adult key and the log line shows no
    // age.
    const Case cases[] = {
        {21, 21, '~', "Validation attempt on : MARTIN KELLER #2 Age:21\r\n"},
        {21, 20, 'K', "Validation attempt on : MARTIN KELLER #2 Age:20\r\n"},
        {0, 12, '~', "Validation attempt on : MARTIN KELLER #2\r\n"},
    };
    for (const Case& c : cases) {
        TestBoard board(Dir());
        board.config.AdultAge = c.adultAge;
        board.config.AdultKey = '~';
        board.config.KidsKey = 'K';
        // Both keys are in the file, so a wrong choice shows up as the wrong key and not as a
        // missing one.
        board.validations = {TestBoard::Key('K'), TestBoard::Key('~')};
        board.users[2].BirthDate = MakePackedDate(year - c.age, 1, 5);  // birthday today
        board.Write();
        Type("\r");
        EXPECT_EQ(StartDoor(Args()), kExitNormal) << c.age;
        EXPECT_EQ(Door().ValidationKey, c.key) << c.age;
        EXPECT_EQ(Door().Validation.Key, static_cast<uint8_t>(c.key));
        EXPECT_THAT(ActivityLog(), HasSubstr(c.logged));
        std::filesystem::remove(Dir() / "VERDEX.LOG");
    }
}

TEST_F(StartUpTest, FullStartUpShowsBarsBannerAndOpeningScreen) {
    TestBoard board(Dir());
    board.config.LogLevel = 2;
    board.Write();
    WriteFile(Dir() / (board.config.OpeningScreen.str() + ".MSG"), "Welcome \x15R!\r\n");
    Type("\r");
    EXPECT_EQ(StartDoor(Args()), kExitNormal);

    const std::string sent = CallerSaw();
    EXPECT_THAT(sent, HasSubstr("You Need to be Validated\r\n"));
    for (const std::string& banner : TitleBannerLines()) EXPECT_THAT(sent, HasSubstr(banner));
    EXPECT_THAT(sent, HasSubstr("\r\nPress any Key to Continue\r" + std::string(25, ' ') + "\r"));
    EXPECT_THAT(sent, HasSubstr("Welcome Martin Keller!\r\n"));
    EXPECT_THAT(transcript, HasSubstr("Verdex Busy File Created..."));
    EXPECT_EQ(Door().Phone.str(), "404-555-1212");
    EXPECT_EQ(Door().FileShareMode, kOpenCompatible);
    EXPECT_EQ(Door().SysOpName.str(), "THE SYSOP");
    EXPECT_EQ(line->Settings().baud, 57600u);
    EXPECT_THAT(Row(24), HasSubstr("Martin Keller #2  SL=10 DSL=10"));
    EXPECT_THAT(Row(25), HasSubstr("Connected on COM1 at 57600 Baud"));

    const auto log = Lines(ActivityLog());
    ASSERT_GE(log.size(), 17u);
    EXPECT_EQ(log[8], std::string(69, '-'));
    EXPECT_EQ(log[10], "COM1 on /dev/ttyS0 (default)");  // LogLevel 2 and up
    EXPECT_EQ(log[11], "Verdex Busy File Created...");
    EXPECT_EQ(log[12], "Validation attempt on : MARTIN KELLER #2");
    EXPECT_EQ(log[13], "Verdex Busy File Deleted...");
    EXPECT_EQ(log[14], "Returning user to TAG v2.6c");
    EXPECT_FALSE(Exists("VRDXNODE.BSY"));
}

TEST_F(StartUpTest, ShareLoadedIsShownAndChangesTheOpenMode) {
    TestBoard board(Dir());
    board.Write();
    HostConfig host;
    host.SetShare(true);
    UseHostConfig(host);
    // User 9 ends the run after the check for SHARE and before the pause, so no key is needed.
    EXPECT_EQ(StartDoor(Args("9")), kExitUserFile);
    EXPECT_THAT(transcript, HasSubstr("Share Detected.."));
    EXPECT_EQ(Door().FileShareMode, kOpenDenyNone);
}

// Sizes are in bytes, one for each screen column. The box takes columns 9 to 70 (1 + 60 + 1) with
// 9 blanks on both sides, and its text fills 10 to 69. One more character follows the right border
// at column 71, and the last line runs from 13 to 71: 13 + 59 + 8 = 80.
TEST(TitleBanner, SixLinesOfEightyCharacters) {
    const auto lines = TitleBannerLines();
    ASSERT_EQ(lines.size(), 6u);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 80u);
    EXPECT_EQ(lines[0], std::string(9, ' ') + '\xDA' + std::string(60, '\xC4') + '\xBF' +
                            std::string(9, ' '));
    EXPECT_EQ(lines[1].substr(10, 60),
              "   Verdex v1.01S - AutoValidation Manager for TAG v2.6c1    ");
    EXPECT_EQ(lines[2].substr(70, 2), "\xB4\xDB");
    EXPECT_EQ(lines[4].substr(9, 1), "\xC0");
    EXPECT_EQ(lines[5], std::string(13, ' ') + std::string(59, '\xDF') + std::string(8, ' '));
}

}  // namespace
}  // namespace doortest
