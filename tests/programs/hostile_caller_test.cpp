// The door on a simulated line against callers and local users who try to get round it: a
// stored number in another grouping, a fragment of a listed name, a name built to match
// somebody else's entries or to forge log lines, a link planted under a work file's name and
// a door directory every user may write.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "programs/program_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace programs {
namespace {

constexpr int kAdult = 2;         // MARTIN KELLER, 404-555-1212
constexpr int kLongDistance = 6;  // RITA FERNANDEZ, 212-555-4545

std::string CallerScript(const std::string& more = {}) {
    return ConfirmingCallerScript(more);
}
const std::string kContinueNo = "expect \"Continue ? (Y/N) \"\nsend \"N\"\n";

class HostileRun : public ::testing::Test {
protected:
    void Call(const std::string& script) {
        WriteWholeFile(scripts.Path() / "caller.scr", script);
        modem.emplace(std::vector<std::string>{"--call", (scripts.Path() / "caller.scr").string()},
                      scripts.Path());
        board.SetComLine(modem->Url());
    }
    RunResult Door(int user) {
        RunResult r = board.RunDoor({"19200", "60", std::to_string(user), "0", "1"}, {}, 60s);
        EXPECT_FALSE(r.timedOut);
        return r;
    }
    void ChangeUser(int n, const std::function<void(UserRecord&)>& change) {
        UserRecord u = board.User(n);
        change(u);
        board.WriteUser(n, u);
    }
    void Configure(const std::function<void(ConfigRecord&)>& change) {
        ConfigRecord c = board.Config();
        change(c);
        board.WriteConfig(c);
    }

    TempDir scripts;
    Board board;
    std::optional<ModemSim> modem;
};

// '404-9761234' is offered and screened as '404-976-1234': the '976-' entry refuses it.
TEST_F(HostileRun, AStoredNumberWithoutItsDashIsStillForbidden) {
    ChangeUser(kAdult, [](UserRecord& u) { u.VoicePhone.assign("404-9761234"); });
    board.WriteDoorFile("VRDX_BAD.FON", "976-\r\n");
    Call(CallerScript());
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 7) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Calling From 404-976-1234 ?"));
    EXPECT_THAT(r.out, Not(HasSubstr("Verdex Will Dial")));
    EXPECT_THAT(modem->Log(), Not(HasSubstr("ATD")));
}

// '404-5551212' is the '404-555-1212' already in the trashcan list: turned away, not dialled,
// and the mail about it is written without touching what a planted work-file link names.
TEST_F(HostileRun, AUsedNumberInAnotherGroupingIsUsedAndAPlantedLinkIsNotFollowed) {
    ChangeUser(kAdult, [](UserRecord& u) { u.VoicePhone.assign("404-5551212"); });
    board.WriteDoorFile("VRDXTRSH.FON",
                        "404-555-1212 ;DATA   GRACE OKAFOR                   4      01/05/93 "
                        "09:00:00\r\n");
    board.WriteDoorFile("VRDXTRSH.TPL", "Number in use\r\nThe number was used before.\r\n");
    WriteWholeFile(board.Root() / "VICTIM.TXT", "keep me\r\n");
    fs::create_symlink(board.Root() / "VICTIM.TXT", board.DoorDir() / "$VRDX$.TPL");
    Call(CallerScript());
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("has already been used to validate"));
    EXPECT_THAT(r.out, Not(HasSubstr("Verdex Will Dial")));
    EXPECT_EQ(ReadWholeFile(board.Root() / "VICTIM.TXT"), "keep me\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(board.DoorDir() / "$VRDX$.TPL")));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("successfully created..."));
}

// A caller named Q whose number is on a line for John Q. Public is not pre-validated.
TEST_F(HostileRun, AFragmentOfAListedNameValidatesNobody) {
    ChangeUser(kAdult, [](UserRecord& u) { u.RealName.assign("Q"); });
    board.WriteDoorFile("PRE_VAL.LST", "404-555-1212  John Q. Public  KEY=P\r\n");
    Call(CallerScript(kContinueNo));
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 17) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("pre-validation list")));
    EXPECT_EQ(board.ReadDoorFile("PRE_VAL.LST"), "404-555-1212  John Q. Public  KEY=P\r\n");
    EXPECT_EQ(board.User(kAdult).SL, 10);
}

// 'RITA FERNANDEZ JR' walking out counts for him, not for Rita: she still gets in. His name,
// with CR LF and ESC in it, is shown in the log, never written raw.
TEST_F(HostileRun, AnAbortCountsForTheCallersOwnNameAndHisNameForgesNoLine) {
    Configure([](ConfigRecord& c) { c.UserAborts = 1; });
    ChangeUser(kAdult, [](UserRecord& u) { u.RealName.assign("RITA FERNANDEZ JR\x1b[2J"); });
    Call(CallerScript(kContinueNo));
    EXPECT_EQ(Door(kAdult).exitCode, 17);
    ChangeUser(kAdult, [](UserRecord& u) { u.RealName.assign("Z\r\nRITA FERNANDEZ"); });
    // His name's line break reaches his own screen in the greeting, one line more on the page:
    // the paging pause comes at the answer.
    Call(CallerScript(kContinueNo + "expect \"Press any Key\"\nsend \" \"\n"));
    const RunResult second = Door(kAdult);
    EXPECT_EQ(second.exitCode, 17) << second.out << modem->Log();

    const std::string aborts = board.ReadDoorFile("USERABRT.LST");
    EXPECT_THAT(aborts, HasSubstr("RITA FERNANDEZ JR^[[2J"));
    EXPECT_THAT(aborts, HasSubstr("Z^M^JRITA FERNANDEZ"));
    EXPECT_THAT(aborts, Not(HasSubstr("\nRITA FERNANDEZ   ")));  // no entry of hers
    const std::string log = board.ReadDoorFile("VERDEX.LOG");
    EXPECT_THAT(log, Not(HasSubstr("\x1b")));
    EXPECT_THAT(log, Not(HasSubstr("\nRITA FERNANDEZ added")));
    EXPECT_THAT(log, Not(HasSubstr("\nRITA FERNANDEZ #")));
    EXPECT_THAT(log, HasSubstr("Z^M^JRITA FERNANDEZ"));

    Call(CallerScript());
    const RunResult rita = Door(kLongDistance);
    EXPECT_NE(rita.exitCode, 21) << rita.out;
    EXPECT_THAT(rita.out, Not(HasSubstr("aborted this door")));
}

// A door directory every user may write is named once on standard error and in the log.
TEST_F(HostileRun, ADirectoryEveryUserMayWriteIsReported) {
    ASSERT_EQ(chmod(board.DoorDir().c_str(), 0777), 0);
    Call(CallerScript(kContinueNo));
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 17) << r.out;
    const std::string dir = board.DoorDir().string();
    const std::string warning = "verdex: warning: " + dir + " may be written by every user";
    const std::size_t at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << r.err;
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("WARNING - Anyone may write "));
    ASSERT_EQ(chmod(board.DoorDir().c_str(), 0755), 0);
}

}  // namespace
}  // namespace programs
