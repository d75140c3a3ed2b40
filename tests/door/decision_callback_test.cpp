// Phone confirmation and the callback decision: every way out, and the order of the checks.
#include <gmock/gmock.h>

#include "bbsdata/mail.h"
#include "door/callback_decision.h"
#include "door/door_fixture.h"
#include "door/phone_confirmation.h"
#include "platform/testing/hooks.h"
#include "run/exit_codes.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace doortest {
namespace {

// Counts from zero, so the same number serves as the index into board.users and as the record
// position in USER.LST.
constexpr int kCaller = 2;  // MARTIN KELLER, 404-555-1212

// Set by the dialer that SetUp installs, which does nothing else; it tells whether the decision
// got as far as dialling.
bool g_dialerReached = false;

// Puts a caller on line at the point where the phone number is about to be confirmed. SetUp writes
// the board's files and fills the door state from the same records, so a test changes Door() or
// adds a list file, queues the keys, calls Decide and then looks at the exit code, transcript,
// log, mail and user record.
class DecisionTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        g_dialerReached = false;
        SetCallbackDialer([] { g_dialerReached = true; });
        board.config.TrashcanList.assign("VRDXTRSH.FON");
        // Appended behind the two keys the board already has, so that index 1 is still the adult
        // key when door.Validation is taken from it below.
        board.validations.push_back(TestBoard::Key('L'));
        board.validations.back().SL = 40;
        board.validations.front().SL = 60;  // 'K', used by the pre-validation list
        // Has to follow the changes to the configuration and the validation records, because it
        // writes them to disk as they are now.
        board.Write();
        fs::create_directories(Dir() / "MAIL");
        MailBoardRecord email{};
        email.Byte65 = 1;
        email.Byte66 = 1;
        email.Directory.assign((Dir() / "MAIL").string() + "/");
        WriteRecords(Dir() / "DATA" / "MBOARDS.DAT", std::vector<MailBoardRecord>{email});
        WriteRecords(Dir() / "DATA" / "SHORTMSG.DAT", std::vector<ShortMessageRecord>{});
        // Each screen says its own name, so the transcript tells which one was shown.
        for (const char* screen :
             {"NUISANCE", "OKAY2VAL", "TRASHFON", "NOTLOCAL", "PREVALED", "AFTERVAL"})
            WriteFile(Dir() / (std::string(screen) + ".MSG"),
                      std::string("[screen ") + screen + "]\r\n");
        // The only local exchange: the part before the slash is replaced by the empty part after
        // it. 404-555-1212 is thus dialled as 555-1212, while 912-555-0000 matches nothing and
        // becomes 1-912-555-0000.
        WriteFile(Dir() / "VRDXFON.LST", "1-404-/\r\n");

        DoorState& door = Door();
        door.Config = board.config;
        door.Status = board.status;
        door.UserNumber = kCaller;
        door.Arguments = {"57600", "60", "2", "1", "1"};
        door.Caller = board.users[kCaller];
        door.Caller.RecordNumber = kCaller;
        door.ValidationKey = static_cast<char>(board.config.AdultKey);
        door.Validation = board.validations[1];
        door.SysOpName.assign("THE SYSOP");
        door.MinutesAllowed = 60;
        door.TimeoutSeconds = 600;
        OpenLine();
        door.StartTime = NowSeconds();
        door.LastActivity = NowSeconds();
    }

    void TearDown() override {
        SetCallbackDialer(nullptr);
        DoorTest::TearDown();
    }

    // ConfirmPhone then DecideCallback, as the run order calls them.
    int Decide() {
        // Both steps share one program run, so an end requested in ConfirmPhone also keeps
        // DecideCallback from starting. A run in which both return gives 0.
        const int code = Run([] {
            ConfirmPhone();
            DecideCallback();
        });
        // Log lines are held in memory for a while and no exit handler is installed here to write
        // them out. Without this extra run Log() could miss the last ones.
        Run([] { ForceFlushLog(); });
        return code;
    }
    std::string Log() const { return ReadHere("VERDEX.LOG"); }
    UserRecord CallerOnDisk() const {
        // Reads the stored record rather than Door().Caller, so it shows only what was really
        // written back. The file must hold at least kCaller + 1 records, since the copy doesn't
        // check the length.
        const std::string bytes = ReadFile(Dir() / "DATA" / "USER.LST");
        UserRecord u{};
        std::memcpy(&u, bytes.data() + kCaller * sizeof(UserRecord), sizeof u);
        return u;
    }
    std::vector<std::string> MailFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir() / "MAIL"))
            names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, and the tests compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Sender, addressee and subject of a stored message, trailing blanks removed.
    std::vector<std::string> MailHeader(const char* name) const {
        const std::string bytes = ReadFile(Dir() / "MAIL" / name);
        std::vector<std::string> fields;
        for (auto [offset, width] : {std::pair{0, 36}, {36, 36}, {72, 72}}) {
            std::string f = bytes.substr(offset, width);
            // For a field of blanks only, find_last_not_of gives npos; adding 1 wraps to 0, so the
            // whole field is erased.
            f.erase(f.find_last_not_of(' ') + 1);
            fields.push_back(f);
        }
        return fields;
    }
    // Changes the caller in memory only. USER.LST keeps the number written by SetUp until the code
    // under test stores the record.
    void UseNumber(const char* number) {
        board.users[kCaller].VoicePhone.assign(number);
        Door().Caller.VoicePhone.assign(number);
    }

    // Built with the fixture object, before SetUp has made the scratch directory, so Dir() is
    // still empty and the board's paths are relative, such as DATA/. They end up in the scratch
    // directory because DoorTest::SetUp makes it the current one before board.Write runs.
    TestBoard board{Dir()};
};

TEST_F(DecisionTest, ConfirmationOffUsesTheRecordedNumberUnasked) {
    // With the confirmation off nothing is asked, and even an empty recorded number is taken as it
    // stands.
    Door().Config.AllowFonChange = 0;
    UseNumber("");
    ASSERT_EQ(Run(ConfirmPhone), 0);
    EXPECT_EQ(Door().Phone.str(), "");
    EXPECT_THAT(transcript, Not(HasSubstr("Is this the number")));
}

TEST_F(DecisionTest, ATypedNumberIsOfferedAgainAndBecomesTheConfirmedNumber) {
    // The n turns down the recorded number, the ten digits are typed without dashes, Enter ends
    // them, and Y accepts the number when it is offered again.
    Type("n9125550000\rY");
    // The typed number is long distance; without this the decision would stop at the not-local
    // screen and never reach the dialer.
    Door().Config.AllowLdCalls = 1;
    Type("Y");  // continue to the dialer
    ASSERT_EQ(Decide(), 0);
    EXPECT_THAT(transcript,
                HasSubstr("Is this the number your Calling From 404-555-1212 ? (Y/N) No"));
    EXPECT_THAT(transcript, HasSubstr("Enter Your Phone Number ###-###-#### : 912-555-0000"));
    EXPECT_THAT(transcript,
                HasSubstr("Is this the number your Calling From 912-555-0000 ? (Y/N) Yes"));
    // ConfirmedPhone keeps the number as the caller gave it, while Phone is turned into the form
    // to dial. Later list searches depend on the two being kept apart.
    EXPECT_EQ(Door().ConfirmedPhone.str(), "912-555-0000");
    EXPECT_EQ(Door().Phone.str(), "1-912-555-0000");  // no local exchange applies
    EXPECT_TRUE(g_dialerReached);
}

TEST_F(DecisionTest, ForbiddenNumberEndsWithCode7BeforeThePreValidationList) {
    WriteFile(Dir() / "VRDX_BAD.FON", "555-12??\r\n");
    // The caller is in both lists. Had this one been searched first, its line would now begin with
    // an asterisk and his level would be 60, so the unchanged file and level prove the order.
    WriteFile(Dir() / "PRE_VAL.LST", "404-555-1212 MARTIN KELLER KEY=K\r\n");
    Type("Y");
    EXPECT_EQ(Decide(), kExitBadNumber);
    EXPECT_THAT(transcript, HasSubstr("Please Wait, Verifying Your Phone Number "));
    EXPECT_THAT(transcript, HasSubstr("404-555-1212 is NOT a legal number... Verdex Aborting..."));
    EXPECT_EQ(ReadHere("PRE_VAL.LST"), "404-555-1212 MARTIN KELLER KEY=K\r\n");
    EXPECT_EQ(CallerOnDisk().SL, TestBoard::kNewLevel);
}

TEST_F(DecisionTest, ANumberThatCouldCarryModemCodesIsRefusedBeforeItIsDialled) {
    // Local numbers (1-404-), so each would be dialled; no forbidden list at all.
    for (const char* number : {"404-55^-1212", "404-555~1212", "404-555,1212"}) {
        UseNumber(number);
        Door().Config.AllowFonChange = 0;
        // Emptied for each number, as otherwise text from the previous round could satisfy or
        // spoil the checks below.
        transcript.clear();
        EXPECT_EQ(Decide(), kExitBadNumber) << number;
        EXPECT_THAT(transcript, HasSubstr(std::string(number) +
                                          " is NOT a legal number... Verdex Aborting..."));
        EXPECT_THAT(transcript, Not(HasSubstr("Verdex Will Dial")));
    }
    EXPECT_FALSE(g_dialerReached);
    // A missing list of forbidden numbers is logged but doesn't end the run; the refusals above
    // come from the characters alone.
    EXPECT_THAT(Log(), HasSubstr("VRDX_BAD.FON not found"));
}

// A stored number in another grouping is brought to the entry's form: screened, looked up
// and turned away like any other.
TEST_F(DecisionTest, ANumberThatIsNeverDialledIsNotRefusedForItsCharacters) {
    UseNumber("404.555.1212");
    Door().Config.AllowFonChange = 0;
    WriteFile(Dir() / "PRE_VAL.LST", "404.555.1212 MARTIN KELLER KEY=K\r\n");
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("[screen PREVALED]"));
    EXPECT_EQ(CallerOnDisk().SL, 60);
    EXPECT_THAT(Log(), HasSubstr("VRDX_BAD.FON not found"));
    EXPECT_THAT(Log(), HasSubstr("MARTIN KELLER #2 Pre-Validated using Validation Key of [K]"));

    // Long distance and not allowed: the not-local screen, as for any such number.
    UseNumber("912.555.0000");
    Door().Config.AllowFonChange = 0;
    transcript.clear();
    // The pre-validation list from the first half is still there, but its entry names the 404
    // number, so this caller goes on to the long-distance decision.
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("[screen NOTLOCAL]"));
    EXPECT_THAT(transcript, Not(HasSubstr("is NOT a legal number")));
    EXPECT_FALSE(g_dialerReached);
}

TEST_F(DecisionTest, PreValidatedCallerIsValidatedAtOnceEvenWhenLongDistanceAndANuisance) {
    UseNumber("912-555-0000");  // no local exchange for it
    WriteFile(Dir() / "PRE_VAL.LST", "912-555-0000  Martin Keller  KEY=k\r\nother line\r\n");
    WriteFile(Dir() / "Nuisance.lst", "1-912-555-0000\r\n1-912-555-0000\r\n");
    // If the number were translated, the missing list would end the run with kExitTranslationList.
    // The normal exit code therefore shows that pre-validation comes first.
    fs::remove(Dir() / "VRDXFON.LST");  // not even read
    Door().Config.TrackNuisance = 1;
    Type("Y");
    EXPECT_EQ(Decide(), kExitNormal);

    EXPECT_FALSE(g_dialerReached);
    EXPECT_THAT(transcript, HasSubstr("[screen PREVALED]"));
    EXPECT_THAT(transcript, Not(HasSubstr("Verdex Will Dial")));
    // The used entry is marked with an asterisk and a blank in front and is otherwise kept, double
    // blanks included; the other line is untouched. Name and key matched in spite of their
    // different case.
    EXPECT_EQ(ReadHere("PRE_VAL.LST"), "* 912-555-0000  Martin Keller  KEY=k\r\nother line\r\n");
    // The level comes from the K record, which SetUp gave 60, and not from the record already held
    // in door.Validation.
    EXPECT_EQ(CallerOnDisk().SL, 60);
    EXPECT_EQ(CallerOnDisk().DataPhone.str(), "912-555-0000");
    EXPECT_THAT(Log(), HasSubstr("Pre-Validation Check on User Passed!"));
    EXPECT_THAT(Log(), HasSubstr("MARTIN KELLER #2 Pre-Validated using Validation Key of [K]"));
    EXPECT_THAT(ReadHere("VRDXTRSH.FON"), HasSubstr("912-555-0000 ;DATA   MARTIN KELLER"));
}

TEST_F(DecisionTest, ValidationEndsWithTheRulesOfferAfterTheTrashcanEntry) {
    WriteFile(Dir() / "PRE_VAL.LST", "404-555-1212 MARTIN KELLER KEY=K\r\n");
    WriteFile(Dir() / "PRE-DOWN.MSG", "[screen PRE-DOWN]\r\n");
    Door().Config.RulesDownload = 1;
    Door().Config.RulesForced = 0;
    Type("YN");  // the number is confirmed, the rules declined
    EXPECT_EQ(Decide(), kExitNormal);
    const std::size_t screen = transcript.find("[screen PRE-DOWN]");
    ASSERT_NE(screen, std::string::npos) << transcript;
    EXPECT_LT(transcript.find("[screen PREVALED]"), screen);
    // The search starts at the screen's position, so the question has to come after PRE-DOWN and
    // not merely somewhere in the transcript.
    EXPECT_NE(transcript.find("Would you like to download the BBS rules now? No", screen),
              std::string::npos);
    EXPECT_THAT(ReadHere("VRDXTRSH.FON"), HasSubstr("404-555-1212 ;DATA   MARTIN KELLER"));
    EXPECT_EQ(CallerOnDisk().SL, 60);
}

TEST_F(DecisionTest, NuisanceNumberStopsWithCode20AndLowersTheLevel) {
    Door().Config.TrackNuisance = 1;
    Door().Config.NuisanceCalls = 2;
    Door().Config.LowerNuisanceSl = 1;
    Door().Config.NuisanceSl = 3;
    // The count is taken on the translated number.
    WriteFile(Dir() / "Nuisance.lst", "555-1212        X\r\n404-555-1212    X\r\n");
    Type("YN");
    EXPECT_EQ(Decide(), kExitUserDeclined) << "listed once: goes on to the callback question";
    EXPECT_EQ(CallerOnDisk().SL, TestBoard::kNewLevel);

    // Only the number's own entries count: not one that merely begins with it.
    WriteFile(Dir() / "Nuisance.lst", "555-1212        X\r\n555-12123       X\r\n");
    Type("YN");
    transcript.clear();
    EXPECT_EQ(Decide(), kExitUserDeclined);
    WriteFile(Dir() / "Nuisance.lst", "555-1212        X\r\n5551212         X\r\n");
    Type("Y");
    transcript.clear();
    EXPECT_EQ(Decide(), kExitNuisance);
    EXPECT_THAT(transcript, HasSubstr("[screen NUISANCE]"));
    EXPECT_EQ(CallerOnDisk().SL, 3);
    EXPECT_THAT(Log(), HasSubstr("MARTIN KELLER #2 Lowered to SL of [3]"));
}

TEST_F(DecisionTest, LongDistanceRefusedSendsTheNotLocalMails) {
    UseNumber("912-555-0000");
    WriteFile(Dir() / "NOTLOCAL.TPL", "Not local\r\nSorry.\r\n");
    WriteFile(Dir() / "LD_ALERT.TPL", "LD caller\r\nA caller from far away.\r\n");
    Type("Y");
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("[screen NOTLOCAL]"));
    EXPECT_FALSE(g_dialerReached);
    EXPECT_THAT(Log(), HasSubstr("1-912-555-0000 is not a local call!"));
    ASSERT_EQ(MailFiles(), (std::vector<std::string>{"1.MSG", "2.MSG"}));
    EXPECT_EQ(MailHeader("1.MSG"),
              (std::vector<std::string>{"THE SYSOP", "MARTIN KELLER", "Not local"}));
    EXPECT_EQ(MailHeader("2.MSG"),
              (std::vector<std::string>{"Verdex v1.01 Standard", "THE SYSOP", "LD caller"}));
}

TEST_F(DecisionTest, LongDistanceWithoutTemplatesSendsNothing) {
    UseNumber("912-555-0000");
    Type("Y");
    EXPECT_EQ(Decide(), kExitNormal);
    // A missing template means no mail, and the run still ends normally.
    EXPECT_TRUE(MailFiles().empty());
    EXPECT_EQ(Door().LastDosError, kDosFileNotFound);  // the search for LD_ALERT.TPL
}

// One number and hang-up setting, with the hang-up flag and validation key expected after the
// decision.
struct HangupCase {
    const char* number;
    uint8_t hangupOnUser;
    bool hangUp;
    char key;
};

TEST_F(DecisionTest, CalledBackNumbersTakeTheLongDistanceKeyAndHangupPolicy) {
    Door().Config.AllowLdCalls = 1;
    Door().Config.LongDistanceKey = 'L';
    const char adult = static_cast<char>(board.config.AdultKey);
    // The key depends on the distance alone, while the hang-up also needs a setting that covers
    // long distance. That is why the last two rows change the key but leave the caller on line.
    const HangupCase cases[] = {
        {"404-555-1212", kHangupLdOnly, false, adult},  // local: no hang-up, key unchanged
        {"912-555-0000", kHangupLdOnly, true, 'L'},
        {"912-555-0000", kHangupBadPwOrLd, true, 'L'},
        {"912-555-0000", kHangupBadPwOnly, false, 'L'},
        {"912-555-0000", kHangupNever, false, 'L'},
    };
    for (const HangupCase& c : cases) {
        UseNumber(c.number);
        Door().Config.HangupOnUser = c.hangupOnUser;
        // The door state lasts from one run to the next, so the flag and the key are put back;
        // otherwise a long-distance case would pass its results on to the one after it.
        Door().HangUpAtExit = false;
        Door().ValidationKey = adult;
        g_dialerReached = false;
        LineCount() = 0;  // no paging pause to take a key
        Type("YY");
        EXPECT_EQ(Decide(), kExitNormal) << c.number;
        EXPECT_TRUE(g_dialerReached) << c.number;
        EXPECT_EQ(Door().HangUpAtExit, c.hangUp) << c.number << " " << int(c.hangupOnUser);
        EXPECT_EQ(Door().ValidationKey, c.key) << c.number;
    }
    // Without a long-distance key the age-based key stays.
    Door().Config.LongDistanceKey = kNoKey;
    Door().ValidationKey = adult;
    LineCount() = 0;
    Type("YY");
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_EQ(Door().ValidationKey, adult);
}

TEST_F(DecisionTest, ApprovedLocalNumberIsDialledInItsTranslatedForm) {
    Type("YY");
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_TRUE(g_dialerReached);
    EXPECT_EQ(Door().ConfirmedPhone.str(), "404-555-1212");
    EXPECT_EQ(Door().Phone.str(), "555-1212");
    EXPECT_TRUE(Door().CallbackAllowed);
    EXPECT_THAT(transcript, HasSubstr("[screen OKAY2VAL]"));
    EXPECT_THAT(transcript, HasSubstr("Your Number Has Been Approved - Verdex Will Dial 555-1212"));
    EXPECT_THAT(transcript, HasSubstr("Do you want to Continue ? (Y/N) Yes"));
}

TEST_F(DecisionTest, NoToContinueEndsWithCode17) {
    Type("YN");
    // The first Y confirms the number, so the N belongs to the continue question; the dialer must
    // not run after it.
    EXPECT_EQ(Decide(), kExitUserDeclined);
    EXPECT_FALSE(g_dialerReached);
    EXPECT_THAT(transcript, HasSubstr("Do you want to Continue ? (Y/N) No"));
}

TEST_F(DecisionTest, UsedUpNumberIsTurnedAwayWithTheTrashcanMail) {
    // The list is searched for the number as confirmed, not in its dialled form: the entry
    // for 912-555-1212 holds the dialled 555-1212 but is not the caller's number.
    WriteFile(Dir() / "VRDXTRSH.FON",
              "404-555-1212 ;DATA   GRACE OKAFOR                   3      01/05/93 09:00:00\r\n"
              "912-555-1212 ;DATA   SOMEBODY ELSE                  5      01/05/93 09:00:00\r\n");
    WriteFile(Dir() / "VRDXTRSH.TPL", "Number in use\r\nAlready used by \x14T.\r\n");
    Type("Y");
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_FALSE(g_dialerReached);
    EXPECT_THAT(transcript, HasSubstr("[screen TRASHFON]"));
    EXPECT_THAT(Log(), HasSubstr("555-1212 has already been validated!"));
    ASSERT_EQ(MailFiles(), (std::vector<std::string>{"1.MSG"}));
    EXPECT_EQ(MailHeader("1.MSG"),
              (std::vector<std::string>{"THE SYSOP", "MARTIN KELLER", "Number in use"}));
    EXPECT_THAT(ReadFile(Dir() / "MAIL" / "1.MSG"), HasSubstr("Already used by Grace Okafor."));

    // Two accounts allowed per number: the same list lets the caller through.
    ClearKeyboard();
    Door().Config.PhoneValidations = 2;
    Type("YY");
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_TRUE(g_dialerReached);
}

TEST_F(DecisionTest, MissingTranslationListEndsWithCode6) {
    fs::remove(Dir() / "VRDXFON.LST");
    Type("Y");
    EXPECT_EQ(Decide(), kExitTranslationList);
    EXPECT_THAT(transcript, HasSubstr("Error in Phone Translation - Please Inform the SysOp"));
}

// Every list sees the number in the phone entry's grouping, whatever grouping the record
// holds it in: '404-9761234' is caught by a '976-' entry, '404-5551212' is the used-up
// '404-555-1212', and an entry written '4045551212' in the pre-validation list is found.
TEST_F(DecisionTest, AStoredNumberInAnotherGroupingIsScreenedInTheEntrysForm) {
    Door().Config.AllowFonChange = 0;
    WriteFile(Dir() / "VRDX_BAD.FON", "976-\r\n");
    UseNumber("404-9761234");
    EXPECT_EQ(Decide(), kExitBadNumber);
    EXPECT_THAT(transcript, HasSubstr("404-976-1234 is NOT a legal number"));
    fs::remove(Dir() / "VRDX_BAD.FON");

    WriteFile(Dir() / "VRDXTRSH.FON",
              "404-555-1212 ;DATA   GRACE OKAFOR                   3      01/05/93 09:00:00\r\n");
    UseNumber("404-5551212");
    transcript.clear();
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("[screen TRASHFON]"));
    EXPECT_FALSE(g_dialerReached);

    WriteFile(Dir() / "PRE_VAL.LST", "4045551212 MARTIN KELLER KEY=K\r\n");
    UseNumber("404 555 1212");
    transcript.clear();
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("[screen PREVALED]"));
    EXPECT_EQ(ReadHere("PRE_VAL.LST"), "* 4045551212 MARTIN KELLER KEY=K\r\n");
    EXPECT_THAT(ReadHere("VRDXTRSH.FON"), HasSubstr("\r\n404-555-1212 ;DATA   MARTIN KELLER"));
}

// A stored number of no whole grouping is never offered: the caller types his number, as if
// he had said the stored one was not his, and the typed one is what is screened.
TEST_F(DecisionTest, AStoredNumberThatCannotBeGroupedIsTypedAnew) {
    Door().Config.AllowLdCalls = 1;
    for (const char* stored : {"555-1212", "404555121299", "404-555-12l2"}) {
        UseNumber(stored);
        transcript.clear();
        LineCount() = 0;  // each run starts a screen of its own, with no paging pause
        g_dialerReached = false;
        Type("9125550000\rYY");
        EXPECT_EQ(Decide(), kExitNormal) << stored;
        EXPECT_THAT(transcript, Not(HasSubstr(std::string("Calling From ") + stored))) << stored;
        EXPECT_THAT(transcript, Not(HasSubstr("Is this the number your Calling From 4")));
        EXPECT_EQ(Door().ConfirmedPhone.str(), "912-555-0000") << stored;
        EXPECT_TRUE(g_dialerReached) << stored;
    }
}

// Pre-validation asks for the caller's whole name: a fragment of a listed name, however
// short, validates nobody.
TEST_F(DecisionTest, PreValidationNeedsTheWholeName) {
    WriteFile(Dir() / "PRE_VAL.LST", "404-555-1212  MARTIN KELLER JR  KEY=K\r\n");
    Type("YN");
    EXPECT_EQ(Decide(), kExitUserDeclined);
    EXPECT_THAT(transcript, Not(HasSubstr("[screen PREVALED]")));
    EXPECT_EQ(CallerOnDisk().SL, TestBoard::kNewLevel);

    // The caller named Q types the listed number: not validated, and the line stays unused.
    Door().Caller.RealName.assign("Q");
    WriteFile(Dir() / "PRE_VAL.LST", "404-555-4444  John Q. Public  KEY=P\r\n");
    ClearKeyboard();
    Type("N4045554444\rYN");
    transcript.clear();
    EXPECT_EQ(Decide(), kExitUserDeclined);
    EXPECT_THAT(transcript, Not(HasSubstr("[screen PREVALED]")));
    EXPECT_EQ(ReadHere("PRE_VAL.LST"), "404-555-4444  John Q. Public  KEY=P\r\n");

    // The whole name, in another case and with spaces around it, is his.
    Door().Caller.RealName.assign("  martin keller jr ");
    WriteFile(Dir() / "PRE_VAL.LST", "404-555-1212  Martin Keller Jr  KEY=K\r\n");
    ClearKeyboard();
    Type("Y ");  // the number, and a key for the paging pause of this third screenful
    transcript.clear();
    EXPECT_EQ(Decide(), kExitNormal);
    EXPECT_THAT(transcript, HasSubstr("[screen PREVALED]"));
}

// Thirteen digits are no number any list could screen: refused, never cut down and dialled.
TEST_F(DecisionTest, ANumberOfTooManyDigitsIsRefusedNotCut) {
    Door().Phone.assign("(404) 555-1212 123");
    Door().Config.AllowLdCalls = 1;
    Type("Y");
    EXPECT_EQ(Run(DecideCallback), kExitBadNumber);
    EXPECT_THAT(transcript, Not(HasSubstr("Verdex Will Dial")));
    EXPECT_FALSE(g_dialerReached);
}

}  // namespace
}  // namespace doortest
