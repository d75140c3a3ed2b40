// The door on a simulated line, one scripted caller for each way out of the callback decision.
#include <gmock/gmock.h>

#include <regex>

#include "bbsdata/mail.h"
#include "programs/program_fixture.h"
#include "support/validation_fields.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace programs {
namespace {

// User numbers on the board: the same value goes to the door as its third argument and to
// board.User to read the record back, so the two must stay in step.
constexpr int kAdult = 2;         // RUSTY NAIL, 404-555-1212
constexpr int kLongDistance = 6;  // BIG APPLE, 212-555-4545

std::string CallerScript(const std::string& more = {}) {
    return ConfirmingCallerScript(more);
}
// The expect has to come before the send, so that the answer is typed only once the question is on
// the line. Tests that should end before this question pass neither string.
const std::string kContinueYes = "expect \"Continue ? (Y/N) \"\nsend \"Y\"\n";
const std::string kContinueNo = "expect \"Continue ? (Y/N) \"\nsend \"N\"\n";

// Reads the file as an array of fixed-size records. The division drops an incomplete record at the
// end, and an empty file gives an empty vector.
std::vector<ShortMessageRecord> Notices(const Board& board) {
    const std::string bytes = ReadWholeFile(board.DataDir() / "SHORTMSG.DAT");
    std::vector<ShortMessageRecord> records(bytes.size() / sizeof(ShortMessageRecord));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(ShortMessageRecord));
    return records;
}

// Strips trailing blanks only. For a text of nothing but blanks find_last_not_of returns npos, and
// npos + 1 wraps to 0, so the whole text is erased.
std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The max keeps a text longer than the width whole; a plain resize to the width would cut it.
std::string PaddedTo(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

// Each test writes its lists and configuration, then uses Call, then Door. Call has to come before
// Door because it points the board's line at the modem that plays the caller. Files and user
// records are read after Door has returned, when the run is over.
class DecisionRun : public ::testing::Test {
protected:
    // Starts the modem with the caller's script; the board's COM1 is that modem.
    void Call(const std::string& script, std::vector<std::string> modemArgs = {}) {
        // The script must be on disk before the modem is started with its path.
        WriteWholeFile(scripts.Path() / "caller.scr", script);
        modemArgs.insert(modemArgs.begin(), {"--call", (scripts.Path() / "caller.scr").string()});
        // A second Call in one test destroys the earlier modem before it starts the new one. The
        // board therefore needs the new modem's address, which the next line sets, while its files
        // and user records carry over.
        modem.emplace(modemArgs, scripts.Path());
        board.SetComLine(modem->Url());
    }
    // A time-out is recorded as a failure but does not stop the test, so the checks that follow
    // still show what the door had printed.
    RunResult Door(int user) {
        RunResult r = board.RunDoor({"19200", "60", std::to_string(user), "0", "1"}, {}, 180s);
        EXPECT_FALSE(r.timedOut);
        return r;
    }
    // Reads the whole configuration, changes it and writes it back, so fields the test does not
    // name keep their values. Used before Door, so that the run starts with the change.
    void Configure(const std::function<void(ConfigRecord&)>& change) {
        ConfigRecord c = board.Config();
        change(c);
        board.WriteConfig(c);
    }
    std::string MailFile(const char* name) const {
        return ReadWholeFile(board.Root() / "BBS/MAIL" / name);
    }
    std::string TagbbsMail() const {
        return RunProgramToEnd({BinPath("tagbbs"), "mail", board.Root().string()}, board.Root())
            .out;
    }

    // Members are destroyed in reverse order, so the modem ends before the board and the script
    // directory it was started in are removed.
    TempDir scripts;
    Board board;
    std::optional<ModemSim> modem;
};

TEST_F(DecisionRun, ForbiddenNumberEndsWithCode7EvenForAPreValidatedCaller) {
    board.WriteDoorFile("VRDX_BAD.FON", "404-555-12??\r\n");
    board.WriteDoorFile("PRE_VAL.LST", "404-555-1212 Martin Keller KEY=P\r\n");
    Call(CallerScript());
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 7) << r.out;
    EXPECT_THAT(r.out, HasSubstr("404-555-1212 is NOT a legal number... Verdex Aborting..."));
    EXPECT_EQ(board.ReadDoorFile("PRE_VAL.LST"), "404-555-1212 Martin Keller KEY=P\r\n");
    EXPECT_EQ(board.User(kAdult).SL, 10);
}

TEST_F(DecisionRun, PreValidatedCallerIsValidatedWithoutACallback) {
    board.WriteDoorFile(
        "PRE_VAL.LST", "404-555-7777 Grace Okafor KEY=P\r\n404-555-1212  Martin Keller  KEY=P\r\n");
    // The record and the number of notices are taken before the run, so that the later checks look
    // at what this run changed or added, whatever the board began with.
    const UserRecord before = board.User(kAdult);
    const std::size_t noticesBefore = Notices(board).size();
    Call(CallerScript());
    const RunResult r = Door(kAdult);
    ASSERT_EQ(r.exitCode, 0) << r.out << modem->Log();

    EXPECT_THAT(r.out, HasSubstr("Your number was on the SysOp's pre-validation list."));
    EXPECT_THAT(r.out, Not(HasSubstr("Verdex Will Dial")));
    // The used line is marked with "* " where it stands, its double blanks kept, and the other
    // caller's line is untouched.
    EXPECT_EQ(board.ReadDoorFile("PRE_VAL.LST"),
              "404-555-7777 Grace Okafor KEY=P\r\n* 404-555-1212  Martin Keller  KEY=P\r\n");
    EXPECT_FALSE(board.DoorFileExists("$TMPVAL$.$$$"));

    // Only the validation fields of the record changed.
    const UserRecord after = board.User(kAdult);
    EXPECT_EQ(after.SL, 40);
    EXPECT_EQ(after.DataPhone.str(), "404-555-1212");
    EXPECT_THAT(after.SysOpNote.str(), StartsWith("PreVAL| 404-555-1212 "));
    EXPECT_TRUE(support::OnlyValidationFieldsChanged(before, after));

    const auto notices = Notices(board);
    // Exactly two notices are added, in this order: the pre-validation, then the welcome.
    ASSERT_EQ(notices.size(), noticesBefore + 2);
    EXPECT_EQ(notices[noticesBefore].Text.str(),
              "Your phone number 404-555-1212 was pre-validated by Verdex v1.01S");
    EXPECT_THAT(notices[noticesBefore + 1].Text.str(), StartsWith("Welcome to \""));
    EXPECT_EQ(int{notices[noticesBefore + 1].UserNumber}, kAdult);

    const auto trashcan = DosLines(board.ReadDoorFile("VRDXTRSH.FON"));
    ASSERT_EQ(trashcan.size(), 10u);  // the header and one entry: the voice phone is the same
    EXPECT_THAT(trashcan[1], HasSubstr("Created by Verdex v1.01S"));
    EXPECT_THAT(trashcan[9], StartsWith("404-555-1212 ;DATA   " + before.RealName.str()));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"),
                HasSubstr("Pre-Validation Check on User Passed!"));
}

TEST_F(DecisionRun, NuisanceNumberStopsWithCode20AndLowersTheLevel) {
    Configure([](ConfigRecord& c) {
        c.TrackNuisance = 1;
        c.NuisanceCalls = 2;
        c.LowerNuisanceSl = 1;
        c.NuisanceSl = 5;
    });
    // Counted on the dialled form: 404 numbers are dialled without the area code.
    board.WriteDoorFile("NUISANCE.LST", "555-1212        A\r\n555-1212        B\r\n");
    // Two entries reach the limit of two. They carry different names, so it is the number that is
    // counted, not the caller.
    Call(CallerScript());
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 20) << r.out;
    EXPECT_THAT(r.out, HasSubstr("have gone unanswered too often"));
    EXPECT_EQ(board.User(kAdult).SL, 5);
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("#2 Lowered to SL of [5]"));
}

TEST_F(DecisionRun, UsedUpNumberIsTurnedAwayAndMailed) {
    board.WriteDoorFile(
        "VRDXTRSH.FON",
        "404-555-1212 ;DATA   GRACE OKAFOR                   4      01/05/93 09:00:00\r\n");
    Call(CallerScript());
    const RunResult r = Door(kAdult);
    // Being turned away also ends with 0, so the exit code alone does not tell this way out from a
    // validation; the screen text, the log and the mail do.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("has already been used to validate"));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"),
                HasSubstr("555-1212 has already been validated!"));
    const std::string mail = MailFile("1.MSG");
    // Stops the test on a short or empty message, since substr throws when its start lies beyond
    // the end. The sender fills the first 36 bytes and the addressee the next 36.
    ASSERT_GE(mail.size(), 190u);
    EXPECT_EQ(Trimmed(mail.substr(36, 36)), board.User(kAdult).UserName.str());
}

TEST_F(DecisionRun, LongDistanceRefusedMailsTheCallerAndTheSysOp) {
    Call(CallerScript());
    const RunResult r = Door(kLongDistance);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("1-212-555-4545 is not a local call!"));

    const std::string toCaller = MailFile("1.MSG");
    const std::string toSysOp = MailFile("2.MSG");
    ASSERT_GE(toCaller.size(), 190u);
    ASSERT_GE(toSysOp.size(), 190u);
    const std::string sysOp = board.User(1).UserName.str();
    EXPECT_EQ(Trimmed(toCaller.substr(0, 36)), sysOp);
    EXPECT_EQ(Trimmed(toCaller.substr(36, 36)), board.User(kLongDistance).UserName.str());
    // Compared without trimming, to check the padding too: 22 characters and 14 blanks fill the
    // 36.
    EXPECT_EQ(toSysOp.substr(0, 36), std::string("Verdex v1.01 Standard ") + std::string(14, ' '));
    EXPECT_EQ(Trimmed(toSysOp.substr(36, 36)), sysOp);

    // The stored-message layout: a 20-character date with a two-digit year, the one address,
    // the attribute, the message's own number as reply fields, then the text to the file's end.
    StoredMessageHeader h{};
    std::memcpy(&h, toSysOp.data(), sizeof h);
    // The pattern covers all 20 characters, as in "Fri 01 Jan 93 09:00:", so the field ends at the
    // colon after the minutes and holds no seconds. The length is given because the string must
    // not run on into the next field.
    EXPECT_TRUE(std::regex_match(std::string(h.DateTime, 20),
                                 std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-3][0-9] "
                                            "[A-Z][a-z][a-z] [0-9][0-9] [0-2][0-9]:[0-5][0-9]:")))
        << std::string(h.DateTime, 20);
    EXPECT_EQ(h.TimesRead, 0);
    EXPECT_EQ(h.OrigNode, 1);
    EXPECT_EQ(h.DestNode, 1);
    EXPECT_EQ(h.OrigNet, 1);
    EXPECT_EQ(h.DestNet, 1);
    // 11 is 1 + 2 + 8: private, crash and sent, as the board's own view spells out below.
    EXPECT_EQ(h.Attribute, 11);
    EXPECT_EQ(h.ReplyTo, 2);
    EXPECT_EQ(h.NextReply, 2);
    EXPECT_THAT(toSysOp.substr(190), HasSubstr("which is not a local call.\n\r\n"));
    // The closing line with its line ends is 24 characters, and nothing may follow it.
    EXPECT_EQ(toSysOp.substr(toSysOp.size() - 24), "\r\n[> Verdex : \"\" <]\n\r\n\r\n");
    EXPECT_EQ(toSysOp.find('\0', 190), std::string::npos);

    // The board's own view of the area reads the same messages.
    const std::string shown = TagbbsMail();
    EXPECT_THAT(shown, HasSubstr("2 messages"));
    EXPECT_THAT(shown, HasSubstr("From        : Verdex v1.01 Standard\n"));
    EXPECT_THAT(shown, HasSubstr("Attributes  : 11 (private crash sent)"));
    EXPECT_THAT(shown, HasSubstr("    [> Verdex : \"\" <]\n"));
}

TEST_F(DecisionRun, NoToContinueEndsWithCode17AndCountsTheAbort) {
    Configure([](ConfigRecord& c) { c.UserAborts = 3; });
    Call(CallerScript(kContinueNo));
    const RunResult r = Door(kAdult);
    EXPECT_EQ(r.exitCode, 17) << r.out;
    const auto lines = DosLines(board.ReadDoorFile("USERABRT.LST"));
    // Nine header lines and one entry, which is why the caller's name is looked for at index 9.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_THAT(lines[7], StartsWith("Users REAL Name"));
    EXPECT_THAT(lines[9], StartsWith(board.User(kAdult).RealName.str() + " "));
}

TEST_F(DecisionRun, YesReachesTheDialer) {
    // One attempt, a five-second time-out and no wait before dialling keep the run short, as
    // nobody will answer.
    Configure([](ConfigRecord& c) {
        c.DialAttempts = 1;
        c.RecycleSeconds = 5;
        c.WaitBeforeDial = 0;
        c.PreInitString.assign("^-`^+`");
        c.HangupString.assign("^-~");
        c.TrackNuisance = 1;
    });
    // One earlier unanswered callback: below the limit of two, so the number is dialled.
    board.WriteDoorFile("Nuisance.lst", "555-1212        Martin Keller\r\n");
    Call(CallerScript(kContinueYes));
    const RunResult r = Door(kAdult);
    EXPECT_THAT(r.out, HasSubstr("Your Number Has Been Approved - Verdex Will Dial 555-1212"));
    EXPECT_EQ(r.exitCode, 16) << r.out;  // nobody answers the callback
    EXPECT_THAT(modem->Log(), HasSubstr("555-1212"));
    EXPECT_THAT(modem->Log(), HasSubstr("ATDT"));

    // The unanswered number is recorded in its dialled form, after the earlier entry.
    const auto lines = DosLines(board.ReadDoorFile("Nuisance.lst"));
    // Two lines show that the door added to the file already there, under its mixed-case name, and
    // kept the earlier entry.
    ASSERT_EQ(lines.size(), 2u);
    // The number fills 16 columns and the real name 30, with a blank before what follows.
    EXPECT_THAT(lines[1], StartsWith("555-1212        " +
                                     PaddedTo(board.User(kAdult).RealName.str(), 30) + " "));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("555-1212 Written to NUISANCE.LST"));

    // With two entries the caller's next visit from that number is refused.
    Call(CallerScript());
    // The configuration and the list are those the first run left, so its own entry is what brings
    // the count from one to the limit of two.
    const RunResult next = Door(kAdult);
    EXPECT_EQ(next.exitCode, 20) << next.out;
    EXPECT_THAT(next.out, Not(HasSubstr("Verdex Will Dial")));
}

}  // namespace
}  // namespace programs
