// The rules download with stand-in transfer programs: small scripts that note how they were
// started and end with a chosen status, found in the board directory or along PATH.
#include "bbsdata/rules_download.h"

#include <gmock/gmock.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bbsdata/validation_fixture.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "support/test_line.h"
#include "terminal/timers.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The failure cases search the transcript for this exact text to tell whether the caller heard of
// the error.
constexpr const char* kBbsSideError = "An error occured on the BBS side... Transfer Aborted...";

// Gives each test its own board with a "bbs" and a "path" directory, and an installed port 1
// behind a test line, so the search for a transfer program meets only the scripts a test puts
// there.
class RulesDownloadTest : public vtest::BoardTest {
protected:
    void SetUp() override {
        vtest::BoardTest::SetUp();
        // The line is attached before com_install, so that the port is installed on the test line.
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
        ASSERT_EQ(com_install(1), kComInstalled);
        com_set_baud(38400);
        fs::create_directories(root / "bbs");
        fs::create_directories(root / "path");
        const char* path = getenv("PATH");
        // The value is copied before setenv, which may invalidate the pointer getenv returned. An
        // unset PATH is kept as an empty string.
        savedPath_ = path ? path : "";
        // With PATH cut down to this one directory, a real DSZ on the machine cannot be found. The
        // scripts still run, as they name /bin/sh in full and use only shell built-ins.
        setenv("PATH", (root / "path").c_str(), 1);

        DoorState& door = Door();
        door.ComPortNumber = 1;
        door.Config.BbsPath.assign((root / "bbs").string());
        door.Config.RulesFile.assign("BBSRULES.TXT");
        door.Config.Protocol = kProtocolDsz;
        door.Config.TimeoutMinutes = 5;
        door.TimeoutSeconds = 300;
        door.MinutesAllowed = 60;
        // The start and the last activity share one time, so the 60 minutes and the 300 seconds of
        // timeout both begin in full.
        door.StartTime = NowSeconds();
        door.LastActivity = door.StartTime;
        vtest::WriteFileBytes(File("BBSRULES.TXT"), "Be nice.\r\n");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a changed PATH would reach the tests
        // that follow.
        setenv("PATH", savedPath_.c_str(), 1);
        ResetSerialState();
        vtest::BoardTest::TearDown();
    }

    // A program that writes its name and arguments to ran.txt, then ends as told.
    void Program(const fs::path& where, const std::string& ending = "exit 0",
                 bool executable = true) const {
        vtest::WriteFileBytes(where,
                              "#!/bin/sh\necho \"${0##*/} $*\" >> ran.txt\n" + ending + "\n");
        // Mode 0644 leaves a program that can be found but not executed, which is a different
        // failure from one that is missing.
        chmod(where.c_str(), executable ? 0755 : 0644);
    }
    // When no script has run there is no ran.txt, and the tests then expect an empty string here.
    std::string Ran() const { return vtest::ReadFileBytes(File("ran.txt")); }

    // The caller takes the offer (forced) and picks the protocol by key.
    int Download(std::string_view keys, bool forced = true) {
        // Keys left over from an earlier call are dropped first. With forced the first key goes to
        // the protocol menu; without it the first key answers the offer, as in "ya".
        ClearKeyboard();
        LineCount() = 0;  // no paging pause to take the keys
        Type(keys);
        return Run([forced] { DownloadRules(forced); });
    }

    std::shared_ptr<TestLine> line;

private:
    std::string savedPath_;
};

TEST_F(RulesDownloadTest, ZmodemRunsTheProgramWithTheDszCommandTail) {
    Program(root / "path" / "DSZ.COM");
    EXPECT_EQ(Download("z"), 0);
    EXPECT_EQ(Ran(), "DSZ.COM port 1 sz -m BBSRULES.TXT\n");
    EXPECT_THAT(LogText(), HasSubstr("BBSRULES.TXT successfully downloaded..."));
    EXPECT_THAT(transcript, HasSubstr("You MUST download the BBS rules now!"));
    EXPECT_THAT(transcript, HasSubstr("Please choose one of the following protocols:\r\n"
                                      "[Z]modem\r\n[Y]modem\r\n[X]modem\r\n"
                                      "[A]bort and go back to the BBS\r\n"));
    EXPECT_THAT(transcript, HasSubstr("BBS Rules Successfully Transfered..."));
}

// One test covers program names in lower case without an extension, and both programs' command
// tails: "sb -y" for Ymodem, a bare "sx" for Xmodem.
TEST_F(RulesDownloadTest, YmodemXmodemAndGsz) {
    Program(root / "path" / "dsz");
    Program(root / "path" / "gsz");
    EXPECT_EQ(Download("y"), 0);
    Door().Config.Protocol = kProtocolGsz;
    EXPECT_EQ(Download("x"), 0);
    const std::string rules = "BBSRULES.TXT";
    EXPECT_EQ(Ran(), "dsz port 1 sb -y " + rules + "\ngsz port 1 sx " + rules + "\n");
}

TEST_F(RulesDownloadTest, ChoiceIgnoresOtherKeysAndTakesLowerCase) {
    Program(root / "path" / "DSZ.EXE");
    // None of "q", "7" and the carriage return is a menu letter, so "z" is the first key that
    // counts. Finding "Z" right behind the prompt also shows that the skipped keys are not echoed.
    EXPECT_EQ(Download("q7\rz"), 0);
    EXPECT_THAT(transcript, HasSubstr("Choices:Z\r\n"));
}

// A function key's scan code is no letter (F7's is "A"), and a NUL from the caller is just
// an ignored byte: the key behind it still chooses.
TEST_F(RulesDownloadTest, ChoiceTellsFunctionKeysFromLetters) {
    Program(root / "path" / "DSZ.EXE");
    ClearKeyboard();
    // The high byte 0x41 is the scan code and the low byte, the character, is 0. Read as a letter,
    // 0x41 would be "A", which is among the choices and would end the wait wrongly.
    QueueKey(0x4100);  // F7
    Door().LocalConsole = false;
    line->SetCarrier(true);
    // The length is given because a string built from the literal alone would stop at the leading
    // NUL and be empty.
    line->Feed(std::string("\0zx", 3));  // with the "z" swallowed, "x" would choose
    LineCount() = 0;
    EXPECT_EQ(Run([] { EXPECT_EQ(ChooseKey("Choices:", "AXYZ"), 'Z'); }), 0);
    EXPECT_THAT(transcript, HasSubstr("Choices:Z\r\n"));
}

TEST_F(RulesDownloadTest, BoardDirectoryComesBeforeThePath) {
    // The two extensions differ so that the name noted in ran.txt tells which directory's program
    // was started.
    Program(root / "bbs" / "DSZ.EXE");
    Program(root / "path" / "DSZ.COM");
    EXPECT_EQ(Download("z"), 0);
    EXPECT_THAT(Ran(), HasSubstr("DSZ.EXE port 1"));
    EXPECT_THAT(Ran(), Not(HasSubstr("DSZ.COM")));
}

TEST_F(RulesDownloadTest, DecliningTheOfferEndsTheRunBeforeTheMenu) {
    // A program is in place, so an empty ran.txt can only come from the refusal and not from a
    // failed search.
    Program(root / "path" / "DSZ.COM");
    EXPECT_EQ(Download("n", false), kExitNormal);
    EXPECT_THAT(LogText(), HasSubstr("User has chosen to NOT download the BBS Rules..."));
    EXPECT_THAT(transcript, Not(HasSubstr("Please choose")));
    EXPECT_EQ(Ran(), "");
}

TEST_F(RulesDownloadTest, AcceptingAndThenAbortingTransfersNothing) {
    Program(root / "path" / "DSZ.COM");
    // The "y" accepts the offer and the "a" then aborts at the menu, so both log lines must appear
    // although nothing is started.
    EXPECT_EQ(Download("ya", false), 0);
    EXPECT_THAT(LogText(), HasSubstr("User has chosen to download the BBS Rules."));
    EXPECT_THAT(LogText(), HasSubstr("User Aborted... No Rules were transfered..."));
    EXPECT_EQ(Ran(), "");
}

// The failures: what the log says and whether the caller hears of a BBS-side error.
struct FailureCase {
    const char* name;
    const char* programDir;  // nullptr: no program anywhere
    const char* programEnding;
    bool executable;
    bool rulesThere;
    const char* logLine;
    bool callerTold;
};
// The caller is told only when the rules file or the program is not found; a program that cannot
// start or ends badly is only logged. In the signal case "$$" is the script's own process number,
// so it kills itself and is logged like exit status 3.
const FailureCase kFailures[] = {
    {"rules missing", "path", "exit 0", true, false, "BBSRULES.TXT not found. Transfer Aborted...",
     true},
    {"no program", nullptr, "", true, true, "DSZ Not found in your DOS Path...", true},
    {"cannot start", "bbs", "exit 0", false, true, "DOS error executing DSZ", false},
    {"non-zero status", "path", "exit 3", true, true,
     "DSZ executed but returned an error other than 0 (Zero)", false},
    {"killed by a signal", "path", "kill -TERM $$", true, true,
     "DSZ executed but returned an error other than 0 (Zero)", false},
};

TEST_F(RulesDownloadTest, FailuresAreLoggedAndNeverEndTheRun) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        // All cases share one board, so both directories are emptied. Otherwise the first case's
        // path/DSZ.EXE would be found in "no program", and the bbs/DSZ.EXE of "cannot start" would
        // be picked ahead of the next case's program.
        for (const char* dir : {"bbs", "path"}) {
            fs::remove_all(root / dir);
            fs::create_directories(root / dir);
        }
        fs::remove(File("ran.txt"));
        // The log and the transcript start empty for each case, so a match below cannot come from
        // an earlier one.
        fs::remove(File("VERDEX.LOG"));
        if (!c.rulesThere) fs::remove(File("BBSRULES.TXT"));
        if (c.programDir) Program(root / c.programDir / "DSZ.EXE", c.programEnding, c.executable);
        transcript.clear();

        EXPECT_EQ(Download("z"), 0);
        EXPECT_THAT(LogText(), HasSubstr(c.logLine));
        EXPECT_THAT(LogText(), Not(HasSubstr("successfully downloaded")));
        // Comparing the search result with callerTold checks both ways: the message must appear
        // when it is true and must be absent when it is false.
        EXPECT_EQ(transcript.find(kBbsSideError) != std::string::npos, c.callerTold);
        // Without the rules file no program is even started.
        if (!c.rulesThere) {
            EXPECT_EQ(Ran(), "");
        }
        // Puts back the rules file that the "rules missing" case removed, since the later cases
        // need it to get as far as the program.
        vtest::WriteFileBytes(File("BBSRULES.TXT"), "Be nice.\r\n");
    }
}

}  // namespace
