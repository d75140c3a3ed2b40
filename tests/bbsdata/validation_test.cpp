// Validation: the record changes, the write-back, notices, mail, trashcan entries, failures.
#include "bbsdata/validation.h"

#include <gtest/gtest.h>

#include "bbsdata/validation_fixture.h"
#include "platform/dos/host_diagnostic.h"
#include "run/exit_codes.h"
#include "support/validation_fields.h"

using namespace vtest;

namespace {

TEST(ValidationNote, NamesTheWayOfValidationAndIsCutAt30) {
    EXPECT_EQ(ValidationNote(false, "404-555-1212", "01/05/93"), "Verdex| 404-555-1212 01/05/93");
    EXPECT_EQ(ValidationNote(true, "404-555-1212", "01/05/93"), "PreVAL| 404-555-1212 01/05/93");
    // The prefix and its space take 8 characters, the number 12, a space 1 and this date 9:
    // exactly 30, so nothing is lost.
    EXPECT_EQ(ValidationNote(false, "404-555-1212", "01/05/100"), "Verdex| 404-555-1212 01/05/100");
    // Two more characters in the number and an 8-character date make 31, so the last digit of the
    // year is dropped.
    EXPECT_EQ(ValidationNote(false, "1-404-555-1212", "01/05/93"),
              "Verdex| 1-404-555-1212 01/05/9");
}

TEST(ApplyValidationRecord, ChangesOnlyTheValidationFields) {
    UserRecord user = MakeCaller();
    std::memset(user.DataPhone.chars, 'x', sizeof user.DataPhone.chars);  // padding kept
    user.LetterFlags.Set('Z');
    for (int n : {0, 3, 6, 7, 15, 23}) user.NumberedFlags.Set(n);
    user.DSL = 99;
    ValidationRecord v = MakeValidation('A', 50);
    v.LetterFlags.Set('B');
    v.LetterFlags.Set('C');
    for (int n : {1, 6, 8}) v.NumberedFlags.Set(n);

    UserRecord changed = user;
    const std::string note = "Verdex| 404-555-1212 01/05/93";
    ApplyValidationRecord(changed, v, "1-404-555-1212-99", &note);

    EXPECT_EQ(changed.SL, 50);
    EXPECT_EQ(changed.DSL, 51);
    EXPECT_EQ(changed.ValueA, 500);
    EXPECT_EQ(changed.ValueB, 7);
    EXPECT_EQ(changed.ValueC, -3);
    EXPECT_EQ(std::memcmp(&changed.LetterFlags, &v.LetterFlags, 4), 0);  // replaced whole
    EXPECT_EQ(changed.DataPhone.str(), "1-404-555-12");                  // cut to 12
    EXPECT_EQ(changed.SysOpNote.str(), note);
    // Flags 0..6 come from the record only; 7..23 of the user survive.
    std::vector<int> flags;
    for (int n = 0; n < 24; ++n)
        if (changed.NumberedFlags.Has(n)) flags.push_back(n);
    EXPECT_EQ(flags, (std::vector<int>{1, 6, 7, 8, 15, 23}));

    // Every other byte is as it was.
    EXPECT_TRUE(support::OnlyValidationFieldsChanged(user, changed));

    // Without a note the SysOp's note stays; the board's bytes behind a shorter number too.
    UserRecord noNote = user;
    noNote.SysOpNote.assign("keep me");
    ApplyValidationRecord(noNote, v, "555-1212", nullptr);
    EXPECT_EQ(noNote.SysOpNote.str(), "keep me");
    EXPECT_EQ(noNote.DataPhone.str(), "555-1212");
    EXPECT_EQ(std::string(noNote.DataPhone.chars + 8, 4), "xxxx");
}

class ValidateCallerTest : public BoardTest {
protected:
    void SetUp() override {
        // The base must run first: it resets the door state, which would wipe the settings made
        // below.
        BoardTest::SetUp();
        Door().ConfirmedPhone.assign("404-555-1212");
        Door().Config.AddSysOpComment = 1;
    }
    std::vector<std::string> TrashcanEntries() const {
        std::vector<std::string> entries;
        // Blank lines and lines starting with a semicolon are not counted as entries, so the tests
        // can compare exact counts.
        for (const std::string& line : ReadDosLines(File("TRASHCAN.FON")))
            if (!line.empty() && line[0] != ';') entries.push_back(line);
        return entries;
    }
};

TEST_F(ValidateCallerTest, PreValidatedCallerIsWrittenBackToldAndRecorded) {
    DoorState& door = Door();
    door.PreValidated = true;
    door.Validation = MakeValidation('P', 60);  // what the pre-validation list left
    door.ValidationKey = 'A';
    door.Config.AddVoiceToTrash = 1;
    door.Caller.VoicePhone.assign("404-555-9999");  // differs from the confirmed number
    std::vector<UserRecord> onFile = ReadRecords<UserRecord>(DataFile("USER.LST"));
    onFile[3].VoicePhone.assign("404-555-9999");
    WriteRecords(DataFile("USER.LST"), onFile);
    WriteLines("VALDUSER.TPL", {"Welcome", "Hello"});  // only after a callback

    ASSERT_EQ(Run(ValidateCaller), 0);

    const UserRecord onDisk = UserOnDisk(3);
    EXPECT_EQ(onDisk.SL, 60);
    EXPECT_EQ(onDisk.DataPhone.str(), "404-555-1212");
    EXPECT_EQ(onDisk.SysOpNote.str(), "PreVAL| 404-555-1212 01/05/93");
    EXPECT_EQ(UserOnDisk(4).RealName.str(), "Next User");  // the neighbour is untouched

    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].Text.str(),
              "Your phone number 404-555-1212 was pre-validated by Verdex v1.01S");
    EXPECT_EQ(notices[1].Text.str(), "Welcome to \"Test Board\"");
    EXPECT_EQ(int{notices[0].UserNumber}, 3);
    EXPECT_EQ(int{notices[1].UserNumber}, 3);

    EXPECT_NE(LogText().find("John Q. Public #3 Pre-Validated using Validation Key of [P]"),
              std::string::npos)
        << LogText();
    EXPECT_TRUE(std::filesystem::is_empty(root / "mail"));

    const auto entries = TrashcanEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0],
              "404-555-1212 ;DATA   John Q. Public                 3      01/05/93 14:03:07");
    EXPECT_EQ(entries[1],
              "404-555-9999 ;VOICE  John Q. Public                 3      01/05/93 14:03:07");
}

TEST_F(ValidateCallerTest, AfterACallbackTheKeyInForceIsLookedUpAndTheWelcomeMailSent) {
    DoorState& door = Door();
    // The fixture has loaded the record for A with SL 50. An SL of 40 on disk therefore means that
    // the record for L was read from VALIDATE.DAT.
    door.ValidationKey = 'L';         // the long-distance key replaced the age-based one
    door.Config.AddVoiceToTrash = 1;  // the voice phone is the confirmed number: one entry
    WriteLines("VALDUSER.TPL", {"Welcome aboard", "You are in."});

    ASSERT_EQ(Run(ValidateCaller), 0);

    const UserRecord onDisk = UserOnDisk(3);
    EXPECT_EQ(onDisk.SL, 40);
    EXPECT_EQ(onDisk.SysOpNote.str(), "Verdex| 404-555-1212 01/05/93");
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].Text.str(),
              "Your phone number 404-555-1212 was validated by Verdex v1.01S");
    const std::string log = LogText();
    EXPECT_NE(log.find("John Q. Public #3 Validated using Validation Key of [L]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("1.MSG successfully created..."), std::string::npos) << log;
    // The mail directory starts empty, so the first message is number 1. It is found through the
    // second record of MBOARDS.DAT, as the first has neither of the two marking bytes set.
    EXPECT_TRUE(std::filesystem::exists(root / "mail" / "1.MSG"));
    EXPECT_EQ(TrashcanEntries().size(), 1u);
}

// The record is written back as the fields validation changes, onto the record as the file
// holds it now: what another node changed in it during the run stays, and the minutes the
// SysOp's time keys gave are added to whatever the file says.
TEST_F(ValidateCallerTest, AnotherNodesChangeToTheRecordStays) {
    DoorState& door = Door();
    door.ValidationKey = 'L';
    door.CallerTimeUsedAsRead = door.Caller.TimeUsed;
    door.Caller.TimeUsed = static_cast<uint16_t>(door.Caller.TimeUsed - 5);  // "More Time"
    std::vector<UserRecord> onFile = ReadRecords<UserRecord>(DataFile("USER.LST"));
    onFile[3].Location.assign_keep("SAVANNAH, GA");
    onFile[3].TimeUsed = 33;
    onFile[3].SL = 11;
    WriteRecords(DataFile("USER.LST"), onFile);

    ASSERT_EQ(Run(ValidateCaller), 0);
    const UserRecord onDisk = UserOnDisk(3);
    EXPECT_EQ(onDisk.Location.str(), "SAVANNAH, GA");
    EXPECT_EQ(onDisk.TimeUsed, 28);
    EXPECT_EQ(onDisk.SL, 40);  // the door's own fields are its own
    EXPECT_EQ(onDisk.SysOpNote.str(), "Verdex| 404-555-1212 01/05/93");
    EXPECT_EQ(door.Caller.SL, 40);  // the run goes on with its changes made
}

// The voice phone written in another grouping is the confirmed number, not a second one; a
// name with a line break in it stays on its entry's line.
TEST_F(ValidateCallerTest, TheVoicePhoneInAnotherGroupingMakesNoSecondEntry) {
    DoorState& door = Door();
    door.Config.AddVoiceToTrash = 1;
    door.Caller.VoicePhone.assign("(404)5551212");
    door.Caller.RealName.assign("J\r\n404-555-9999 ;DATA");
    ASSERT_EQ(Run(ValidateCaller), 0);
    const auto entries = TrashcanEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].substr(0, 44), "404-555-1212 ;DATA   J^M^J404-555-9999 ;DATA");
}

TEST_F(ValidateCallerTest, NoRecordForTheKeyInForceEndsWithCode14) {
    // The board's file holds only the keys A, L and P. The lookup comes before the write-back, so
    // the caller's SL on disk stays at 10.
    Door().ValidationKey = 'Q';
    EXPECT_EQ(Run(ValidateCaller), kExitNoValidationKey);
    EXPECT_EQ(UserOnDisk(3).SL, 10);
    EXPECT_NE(transcript.find("Error Accessing Validation Information. Please Inform the SysOp!"),
              std::string::npos);
}

TEST_F(ValidateCallerTest, MissingUserFileEndsWithCode9) {
    std::filesystem::remove(DataFile("USER.LST"));
    EXPECT_EQ(Run(ValidateCaller), kExitUserUpdate);
    // The notices come after the record is written, so a failed update must not tell the caller
    // that the number was validated.
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ValidateCallerTest, AFailedWriteOfTheRecordIsLoggedAndEndsWithCode9) {
    // A full disk: the user file opens, the write of the record fails.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The link below cannot be created while the real file still has the name.
    std::filesystem::remove(DataFile("USER.LST"));
    // Linux lets /dev/full be opened for writing but fails each write with "no space left", which
    // gets past the open and reaches the write error.
    std::filesystem::create_symlink("/dev/full", DataFile("USER.LST"));
    EXPECT_EQ(Run(ValidateCaller), kExitUserUpdate);
    // The diagnostic names the resolved path, the system's error text and the setting that led to
    // the file.
    EXPECT_EQ(HostDiagnosticText("verdex", kExitUserUpdate),
              "verdex: " + DataFile("USER.LST").string() +
                  ": No space left on device (DataDirPrimary in STATUS.DAT)\n");
    // The log can be read even though the run ended early, because Run flushes it in a second
    // RunProgram.
    EXPECT_NE(LogText().find("Unable to Write Validation Changes to User.lst after valid callback"),
              std::string::npos)
        << LogText();
    EXPECT_TRUE(Notices().empty());
    EXPECT_FALSE(std::filesystem::exists(File("TRASHCAN.FON")));
}

TEST_F(ValidateCallerTest, MissingNoticeFileEndsWithCode19AfterTheRecordIsWritten) {
    std::filesystem::remove(DataFile("SHORTMSG.DAT"));
    EXPECT_EQ(Run(ValidateCaller), kExitShortMessages);
    EXPECT_EQ(HostDiagnosticText("verdex", kExitShortMessages),
              "verdex: " + DataFile("SHORTMSG.DAT").string() +
                  ": No such file or directory (DataDirPrimary in STATUS.DAT)\n");
    // The steps run in the order record, notices, trashcan, and nothing is rolled back. A failure
    // at the notices leaves the new SL of 50 on disk and no trashcan file.
    EXPECT_EQ(UserOnDisk(3).SL, 50);
    EXPECT_FALSE(std::filesystem::exists(File("TRASHCAN.FON")));
}

}  // namespace
