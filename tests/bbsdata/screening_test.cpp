// The screening lists: forbidden numbers, pre-validation, local exchanges, trashcan counting.
#include "bbsdata/screening.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "bbsdata/phone_form.h"
#include "bbsdata/validation_fixture.h"
#include "platform/dos/dos_error.h"
#include "run/exit_codes.h"
#include "trashcan/trashcan_list.h"

using namespace vtest;

namespace {

// One forbidden-list line tried against one phone number. The flag is the result expected from
// BadNumberLineMatches, where true means the number may not be dialled.
struct BadLineCase {
    const char* line;
    const char* number;
    bool forbidden;
};
const BadLineCase kBadLines[] = {
    {"976-", "404-976-1234", true},
    {"976-", "404-555-1212", false},
    {"404-555-1212", "404-555-1212", true},
    {"404-555-1212 ", "404-555-1212", false},  // a trailing space is part of the substring
    {"", "404-555-1212", false},
    {"404-555-12??", "404-555-1200", true},
    {"404-555-12??", "404-555-1299", true},
    {"404-555-12??", "404-555-1300", false},
    {"404-555-12??", "404-555-12-1", false},  // "?" stands for a digit only
    {"555-1?1", "404-555-1212", true},
    {"5?5-", "404-555-1212", true},
    {"??????", "404-555-1212", false},  // six digits in a row occur nowhere
    {"???"
     "-???"
     "-????",
     "404-555-1212", true},
    {"1-800-???"
     "-????",
     "404-555-1212", false},
    {"404-555-1212-0", "404-555-1212", false},  // longer than the number
};

TEST(BadNumberLine, SubstringsAndDigitWildcards) {
    for (const auto& c : kBadLines)
        EXPECT_EQ(BadNumberLineMatches(c.line, c.number), c.forbidden)
            << '"' << c.line << "\" vs " << c.number;
}

// CanonicalPhone gives one spelling, 3-3-4 with dashes, so that differently typed numbers compare
// equal. Whatever is not exactly ten digits with ordinary separators yields nullopt instead of a
// best effort.
TEST(PhoneForm, TenDigitsInTheEntrysGroupingOrNone) {
    for (const char* same : {"404-555-1212", "4045551212", "(404) 555-1212", "404.555.1212",
                             " 404 555 1212 ", "404-5551212"})
        EXPECT_EQ(CanonicalPhone(same), "404-555-1212") << same;
    // These fail on the digit count (none, 7, or 11 even with a leading 1) or on a character that
    // is no separator: the letter l in "12l2", the comma, the "^".
    for (const char* bad : {"", "555-1212", "1-404-555-1212", "404-555-12123", "404-555-12l2",
                            "404-555,1212", "404-555-1212^-"})
        EXPECT_EQ(CanonicalPhone(bad), std::nullopt) << bad;
}

// Unlike CanonicalPhone, this conversion has no failure result: an entry that is not recognised as
// a whole number comes back as it was written.
TEST(PhoneForm, ListEntriesTakeTheGroupingWhenTheyAreWholeNumbers) {
    const struct {
        const char* entry;
        const char* form;
    } cases[] = {
        {"4045551212", "404-555-1212"},
        {"1-404-555-1212", "404-555-1212"},
        {"404 555-12??", "404-555-12??"},
        {"404-555-1212 ", "404-555-1212"},
        {"5551212", "555-1212"},
        {"555-1212", "555-1212"},
        {"976-", "976-"},
        {"404-555-1", "404-555-1"},  // a start, kept
        {"1-404-555-121", "1-404-555-121"},
        {"9,1-404-555-1212", "9,1-404-555-1212"},
    };
    for (const auto& c : cases) EXPECT_EQ(CanonicalListNumber(c.entry), c.form) << c.entry;
}

// The check is about characters, not completeness: an empty string passes, so a caller that needs
// a number must test for that separately.
TEST(DialSafeNumber, OnlyDigitsDashesParenthesesAndSpaces) {
    EXPECT_TRUE(IsDialSafeNumber("404-555-1212"));
    EXPECT_TRUE(IsDialSafeNumber("(404) 555-1212"));
    EXPECT_TRUE(IsDialSafeNumber(""));
    // Each string holds at least one character outside the permitted set. In a Hayes dial string a
    // comma is a pause and ";" returns the modem to command state, so the "H0" behind it would be
    // taken as a command.
    for (const char* bad : {"404-555-1212^-", "404~555", "555,1212", "1212;H0", "W555", "5551212!"})
        EXPECT_FALSE(IsDialSafeNumber(bad)) << bad;
}

// One FROM/TO line applied to a number. TranslateLine returns the local flag and rewrites the
// number through its argument, so both results are given here.
struct TranslateCase {
    const char* line;
    const char* number;
    bool local;
    const char* dialled;
};
// Spaces in a line do not count: "1 - 404 - / 9 , 1-404-" has FROM "1-404-" and TO "9,1-404-", and
// the remaining "555-1212" is put behind TO. In the last case TO has 11 characters, so 7 of the
// remaining "404-555-1212" fit into 18.
const TranslateCase kTranslations[] = {
    {"1-404-/", "1-404-555-1212", true, "555-1212"},
    {"1 - 404 - / 9 , 1-404-", "1-404-555-1212", true, "9,1-404-555-1212"},
    {"555/", "1-404-555-1212", false, "1-404-555-1212"},       // FROM must begin the number
    {"/9,", "1-404-555-1212", false, "1-404-555-1212"},        // an empty FROM matches nothing
    {"1-404-555", "1-404-555-1212", false, "1-404-555-1212"},  // no "/": skipped
    {"1-404-/1-404-/x", "1-404-555-1212", true, "1-404-/x555-1212"},   // first "/" splits
    {"1-/0123456789-", "1-404-555-1212", true, "0123456789-404-555"},  // 18 characters kept
};

TEST(TranslateLine, FromPrefixReplacedByTo) {
    for (const auto& c : kTranslations) {
        // A fresh copy for each case, because TranslateLine changes the string it is given.
        std::string number = c.number;
        EXPECT_EQ(TranslateLine(c.line, number), c.local) << c.line;
        // Checked for the non-matching lines too: when the result is false the number must come
        // out unchanged.
        EXPECT_EQ(number, c.dialled) << c.line;
    }
}

// PreValidationKey returns the letter after "KEY=" in upper case, or 0 when the line does not
// serve this caller. Names are compared without regard to case or surrounding spaces.
TEST(PreValidationKeyOfLine, NumberNameAndKeyAllNeeded) {
    const char* name = "John Q. Public";
    EXPECT_EQ(PreValidationKey("404-555-1212  John Q. Public  KEY=A", name, "404-555-1212"), 'A');
    EXPECT_EQ(PreValidationKey("404-555-1212 JOHN Q. PUBLIC key=p", name, "404-555-1212"), 'P');
    // "KEY=" with nothing behind it counts as no key at all.
    EXPECT_EQ(PreValidationKey("404-555-1212 John Q. Public KEY=", name, "404-555-1212"), 0);
    EXPECT_EQ(PreValidationKey("404-555-1212 John Q. Public", name, "404-555-1212"), 0);
    EXPECT_EQ(PreValidationKey("404-555-1213 John Q. Public KEY=A", name, "404-555-1212"), 0);
    EXPECT_EQ(PreValidationKey("404-555-1212 John Public KEY=A", name, "404-555-1212"), 0);
    // The name field is the whole name: no fragment of it, nor more than it.
    EXPECT_EQ(PreValidationKey("404-555-4444  John Q. Public  KEY=P", "Q", "404-555-4444"), 0);
    EXPECT_EQ(PreValidationKey("404-555-1212 John Q. Public Jr KEY=A", name, "404-555-1212"), 0);
    // A caller without a name must not be matched, even though number and key are both there.
    EXPECT_EQ(PreValidationKey("404-555-1212 John Q. Public KEY=A", "", "404-555-1212"), 0);
    // The number may stand behind the name and in another grouping; the fields are not tied to
    // columns.
    EXPECT_EQ(PreValidationKey("John Q. Public (404) 555-1212 KEY=A", name, "404-555-1212"), 'A');
    EXPECT_EQ(
        PreValidationKey("404-555-1212 John Q. Public KEY=A", " JOHN Q. PUBLIC ", "404-555-1212"),
        'A');
    // The first "KEY=" gives the key.
    EXPECT_EQ(PreValidationKey("KEY=B 404-555-1212 John Q. Public KEY=A", name, "404-555-1212"),
              'B');
}

class ScreeningTest : public BoardTest {};

// A missing forbidden list does not stop the door: the number is let through, and the log warning
// is what tells of it.
TEST_F(ScreeningTest, MissingForbiddenListWarnsAndLetsEveryNumberPass) {
    const std::string list = (root / "VRDX_BAD.FON").string();
    // A preset that differs from the expected code, so the check below proves that the search
    // stored its own result.
    Door().LastDosError = 5;
    EXPECT_FALSE(IsBadNumber(list, "404-976-1234"));
    EXPECT_EQ(Door().LastDosError, kDosFileNotFound);  // the search's own result, for the exit
    // The log is flushed before its text is read back, so that the warning is there to be found.
    Run([] { ForceFlushLog(); });
    const std::string log = LogText();
    EXPECT_NE(log.find(list + " not found..."), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING - Without this file illegal phone numbers may be dialed..."),
              std::string::npos);
}

TEST_F(ScreeningTest, ForbiddenListIsReadLineByLine) {
    // A first line with two "?" does not make the next line's single "?" count double.
    WriteLines("VRDX_BAD.FON", {"", "800-555-12??", "404-5?5-", "976-"});
    const std::string list = (root / "vrdx_bad.fon").string();  // names match ignoring case
    Door().LastDosError = 5;
    // Matched by the third entry, "404-5?5-", with 6 in the wildcard's place; the blank first line
    // and the "800" line must not end the search.
    EXPECT_TRUE(IsBadNumber(list, "404-565-0000"));
    EXPECT_EQ(Door().LastDosError, kDosOk);
    EXPECT_TRUE(IsBadNumber(list, "800-555-1234"));
    EXPECT_TRUE(IsBadNumber(list, "912-976-0000"));
    // The x stands where "404-5?5-" wants a digit, so the number passes.
    EXPECT_FALSE(IsBadNumber(list, "404-5x5-0000"));
    EXPECT_FALSE(IsBadNumber(list, "800-555-1334"));
}

// One call uses up one line. Lines already starting with "*", lines for someone else and lines
// whose key has no validation record are passed over; the first line left gets "* " in front and
// supplies the caller's record.
TEST_F(ScreeningTest, PreValidationMarksTheFirstUsableLineAndRewritesTheList) {
    WriteLines("PRE_VAL.LST", {
                                  "* 404-555-1212 John Q. Public KEY=A",  // used before
                                  "404-555-1212 Someone Else KEY=A",
                                  "404-555-1212 john q. public KEY=Z",  // no record for Z
                                  "404-555-1212 John Q. Public KEY=p",
                                  "404-555-1212 John Q. Public KEY=L",  // for the next time
                              });
    const std::string list = (root / "PRE_VAL.LST").string();
    bool found = false;
    // Run gives back the program's exit code, so 0 shows that the lookup returned normally; its
    // answer comes out through the captured variable.
    ASSERT_EQ(Run([&] { found = PreValidationLookup(list, "John Q. Public", "404-555-1212"); }), 0);
    EXPECT_TRUE(found);
    EXPECT_TRUE(Door().PreValidated);
    // The list says "p": the key is raised to upper case for the lookup, while the line in the
    // file keeps its lower-case letter.
    EXPECT_EQ(Door().Validation.Key, 'P');
    EXPECT_EQ(Door().Validation.SL, 60);
    EXPECT_EQ(ReadDosLines(File("PRE_VAL.LST")), (std::vector<std::string>{
                                                     "* 404-555-1212 John Q. Public KEY=A",
                                                     "404-555-1212 Someone Else KEY=A",
                                                     "404-555-1212 john q. public KEY=Z",
                                                     "* 404-555-1212 John Q. Public KEY=p",
                                                     "404-555-1212 John Q. Public KEY=L",
                                                 }));
    EXPECT_FALSE(std::filesystem::exists(root / "$TMPVAL$.$$$"));

    // The next attempt takes the next line.
    ASSERT_EQ(Run([&] { found = PreValidationLookup(list, "John Q. Public", "404-555-1212"); }), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(Door().Validation.Key, 'L');
    EXPECT_EQ(ReadDosLines(File("PRE_VAL.LST")).back(), "* 404-555-1212 John Q. Public KEY=L");
}

// Neither line can be used: the first has the right caller but a key without a record, the second
// has another number.
TEST_F(ScreeningTest, PreValidationWithoutAUsableLineRewritesTheListUnchanged) {
    const std::vector<std::string> lines = {"404-555-1212 John Q. Public KEY=Z",
                                            "404-555-9999 John Q. Public KEY=A"};
    WriteLines("PRE_VAL.LST", lines);
    // Both are preset to show that a failed lookup treats them differently: the flag is cleared,
    // the record is left alone.
    Door().PreValidated = true;
    Door().Validation = MakeValidation('A', 50);
    bool found = true;
    ASSERT_EQ(Run([&] {
                  found = PreValidationLookup((root / "PRE_VAL.LST").string(), "John Q. Public",
                                              "404-555-1212");
              }),
              0);
    EXPECT_FALSE(found);
    EXPECT_FALSE(Door().PreValidated);
    EXPECT_EQ(Door().Validation.Key, 'A');  // the record chosen at start-up stays
    EXPECT_EQ(ReadDosLines(File("PRE_VAL.LST")), lines);
}

// A list shared through a link, with lines as an editor leaves them: the mark goes into the
// file the link names, which keeps its mode and every byte of the other lines.
TEST_F(ScreeningTest, PreValidationMarksTheLinkedListInPlaceKeepingItsBytes) {
    std::filesystem::create_directories(root / "shared");
    // 300 characters in all, so a rewrite that cut lines at 255 would fail the byte comparison
    // below.
    const std::string longLine = "; " + std::string(298, 'n');
    // The lines end in CR LF and in LF alone, and a Ctrl-Z stands inside the last one. The space
    // after \x1A is needed: without it the "b" and "e" of "behind" would be read as further hex
    // digits.
    WriteFileBytes(
        root / "shared" / "PRE_VAL.LST",
        longLine + "\r\nlf only\n404-555-1212 John Q. Public KEY=p\nlast\x1A behind\r\n");
    chmod((root / "shared" / "PRE_VAL.LST").c_str(), 0640);
    // The link's target is relative, so it is resolved from the directory holding the link, not
    // from the working directory.
    std::filesystem::create_symlink("shared/PRE_VAL.LST", root / "PRE_VAL.LST");

    bool found = false;
    ASSERT_EQ(Run([&] {
                  found = PreValidationLookup((root / "PRE_VAL.LST").string(), "John Q. Public",
                                              "404-555-1212");
              }),
              0);

    EXPECT_TRUE(found);
    // Renaming a new file over the link's own name would leave a regular file here and cut the
    // door off from the shared list.
    EXPECT_TRUE(std::filesystem::is_symlink(root / "PRE_VAL.LST"));
    EXPECT_EQ(ReadFileBytes(root / "shared" / "PRE_VAL.LST"),
              longLine + "\r\nlf only\n* 404-555-1212 John Q. Public KEY=p\nlast\x1A behind\r\n");
    struct stat st;
    ASSERT_EQ(stat((root / "shared" / "PRE_VAL.LST").c_str(), &st), 0);
    // The mask drops the file-type bits from st_mode and leaves the permission bits for
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(root / "$TMPVAL$.$$$"));
    EXPECT_FALSE(std::filesystem::exists(root / "shared" / "$TMPVAL$.$$$"));
}

// No list means nobody is pre-validated. A flag left from before is still cleared, and looking for
// the list must not bring it into being.
TEST_F(ScreeningTest, MissingPreValidationListFindsNobodyAndCreatesNothing) {
    Door().PreValidated = true;
    EXPECT_FALSE(
        PreValidationLookup((root / "PRE_VAL.LST").string(), "John Q. Public", "404-555-1212"));
    EXPECT_FALSE(Door().PreValidated);
    EXPECT_FALSE(std::filesystem::exists(root / "$TMPVAL$.$$$"));
    EXPECT_FALSE(std::filesystem::exists(root / "PRE_VAL.LST"));
}

TEST_F(ScreeningTest, TranslationMakesTheCallLocalAndRewritesTheNumber) {
    // The first line has no "/" and the second does not begin the number, so the third decides.
    // The fourth also fits the original number and would give "555-1212" if it were taken instead.
    WriteLines("VRDXFON.LST", {"no slash here", "555/", "1 - 404 - / 9 , 1-404-", "1-404-/"});
    Door().Phone.assign("1-404-555-1212");
    Door().CallbackAllowed = false;
    ASSERT_EQ(Run(TranslateNumber), 0);
    EXPECT_TRUE(Door().CallbackAllowed);
    EXPECT_EQ(Door().Phone.str(), "9,1-404-555-1212");

    // No line's FROM begins this number, so it is not made local and stays as typed.
    Door().Phone.assign("1-912-555-1212");
    Door().CallbackAllowed = false;
    ASSERT_EQ(Run(TranslateNumber), 0);
    EXPECT_FALSE(Door().CallbackAllowed);
    EXPECT_EQ(Door().Phone.str(), "1-912-555-1212");
}

// Unlike the forbidden list, this one is required: without it the program ends with its own exit
// code after telling the caller.
TEST_F(ScreeningTest, MissingTranslationListEndsWithCode6) {
    Door().Phone.assign("1-404-555-1212");
    EXPECT_EQ(Run(TranslateNumber), kExitTranslationList);
    EXPECT_NE(transcript.find("Error oppening " + root.string() + "+/VRDXFON.LST"),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("Error in Phone Translation - Please Inform the SysOp"),
              std::string::npos);

    // Started from the root directory: the separator after the "+" is still there.
    Door().StartDirectory = "/";
    // Emptied so that the search below sees the second run's output alone.
    transcript.clear();
    EXPECT_EQ(Run(TranslateNumber), kExitTranslationList);
    EXPECT_NE(transcript.find("Error oppening /+/VRDXFON.LST"), std::string::npos) << transcript;
}

// Lists saved by an editor that ends lines with a CR alone, or that carry a Ctrl-Z mark well
// before their end: every list the door reads sees every line, and a line appended to a list
// with an early mark is seen as well.
TEST_F(ScreeningTest, EveryListReadsALoneCrAndSeesALineAppendedBeforeAnEarlyCtrlZ) {
    // If a lone CR did not end a line, both entries would run together into one long string that
    // occurs in no number, and the call would be let through.
    WriteFileBytes(File("VRDX_BAD.FON"), "976-\r404-555-12\r");
    EXPECT_TRUE(IsBadNumber(File("VRDX_BAD.FON").string(), "404-555-1212"));

    const std::string entry =
        "404-555-1212 ;DATA   Second Owner                   2      01/05/93 14:03:07";
    WriteFileBytes(File("TRASHCAN.FON"), "; list\r" + entry + "\r");
    EXPECT_EQ(TrashcanCount("404-555-1212"), 1);
    EXPECT_EQ(Door().TrashcanMatchName.str(), "Second Owner");

    WriteFileBytes(File("PRE_VAL.LST"),
                   "404-555-1212 Someone Else KEY=A\r404-555-1212 John Q. Public KEY=p\r");
    ASSERT_EQ(Run([&] {
                  PreValidationLookup(File("PRE_VAL.LST").string(), "John Q. Public",
                                      "404-555-1212");
              }),
              0);
    EXPECT_TRUE(Door().PreValidated);
    // The mark is put in right behind the CR that ends the first line, and both line ends stay a
    // lone CR.
    EXPECT_EQ(ReadFileBytes(File("PRE_VAL.LST")),
              "404-555-1212 Someone Else KEY=A\r* 404-555-1212 John Q. Public KEY=p\r");

    // An early Ctrl-Z with old bytes behind it: the appended entry counts.
    const std::string behind(300, '#');
    WriteFileBytes(File("TRASHCAN.FON"), "; list\r\n\x1A" + behind);
    ASSERT_EQ(Run([&] {
                  AppendTrashcanEntries(
                      File("TRASHCAN.FON").string(),
                      {TrashcanEntryNow("404-555-1212", false, "Third Owner", 3)});
              }),
              0);
    EXPECT_EQ(TrashcanCount("404-555-1212"), 1);
    EXPECT_EQ(Door().TrashcanMatchName.str(), "Third Owner");
    // The mark and the 300 bytes behind it must still stand together, so the append may neither
    // overwrite them nor land between them.
    EXPECT_NE(ReadFileBytes(File("TRASHCAN.FON")).find("\x1A" + behind), std::string::npos);
}

// Four nodes, each with its door directory linking to one shared list, mark it at the same
// moment, round after round: every caller's line gets its mark, none is lost to another
// node's rewrite, and no work file is left.
TEST_F(ScreeningTest, NodesMarkingOneLinkedListAtOnceKeepEveryMark) {
    constexpr int kNodes = 4;
    const std::filesystem::path shared = root / "shared";
    std::filesystem::create_directories(shared);
    for (int n = 0; n < kNodes; ++n) {
        const std::filesystem::path node = root / ("node" + std::to_string(n));
        std::filesystem::create_directories(node);
        // The target is relative to the node's own directory, so "../shared" leads back up to the
        // one common list.
        std::filesystem::create_symlink("../shared/PRE_VAL.LST", node / "PRE_VAL.LST");
    }
    // Long enough that a rewrite takes a while, so rewrites that are not kept apart overlap.
    std::string filler;
    // 20000 lines of 34 bytes make 680,000 bytes. The remainder keeps the last group between 1000
    // and 9999, and no filler line carries the number looked up.
    for (int i = 0; i < 20000; ++i)
        filler += "555-000-" + std::to_string(1000 + i % 9000) + " Filler Person KEY=A\r\n";

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Built anew in each round, so that marks from the round before cannot satisfy the checks.
        std::string list = filler;
        for (int n = 0; n < kNodes; ++n)
            list += "404-555-1212 Caller " + std::to_string(n) + " KEY=P\r\n";
        WriteFileBytes(shared / "PRE_VAL.LST", list);

        // The pipe serves as a starting signal. Nothing is written to it: a read returns end of
        // file once the last write end is closed, which releases all waiting children together.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> nodes;
        for (int n = 0; n < kNodes; ++n) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Without this the child's own copy of the write end would keep the pipe open and
                // its read would never return.
                close(start[1]);
                char go;
                (void)!read(start[0], &go, 1);  // every node waits for the same moment
                bool found = false;
                const std::string link = (root / ("node" + std::to_string(n)) / "PRE_VAL.LST");
                const int code = RunProgram([&] {
                    found =
                        PreValidationLookup(link, "Caller " + std::to_string(n), "404-555-1212");
                });
                // _exit leaves out the exit handlers and stream buffers inherited from the test
                // program; the child reports its outcome through its status alone.
                _exit(code == 0 && found ? 0 : 1);
            }
            nodes.push_back(pid);
        }
        close(start[0]);
        close(start[1]);  // all of them go
        // The list is read after every child has been waited for, so no rewrite is still under
        // way. A child killed by a signal counts as a failure too.
        for (const pid_t pid : nodes) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::string after = ReadFileBytes(shared / "PRE_VAL.LST");
        // Each of the four marks adds the two bytes "* ", so the file must grow by exactly 8; a
        // lost mark or a dropped line would show in the size.
        EXPECT_EQ(after.size(), list.size() + 2 * kNodes);
        for (int n = 0; n < kNodes; ++n)
            EXPECT_NE(after.find("* 404-555-1212 Caller " + std::to_string(n) + " KEY=P\r\n"),
                      std::string::npos)
                << n;
        for (const auto& entry : std::filesystem::directory_iterator(shared))
            EXPECT_NE(entry.path().extension(), ".$$$") << entry.path();
        EXPECT_TRUE(std::filesystem::is_symlink(root / "node0" / "PRE_VAL.LST"));
    }
}

// TrashcanCount tests whether the number occurs in a line after "1-" has been put before it,
// counts the hits and keeps the name from the latest one.
TEST_F(ScreeningTest, TrashcanCountReadsEveryLineWithTheLongDistancePrefix) {
    EXPECT_EQ(TrashcanCount("404-555-1212"), 0);  // no list yet

    // The door's own header comes first: none of its lines holds a number.
    std::vector<std::string> list = TrashcanHeader(TrashcanCreator::Door);
    list.insert(list.end(),
                {
                    "1-404-555-1212;VOICE  First Owner                    9      01/05/93 14:03:07",
                    "555-1212     ;DATA   Local Only                     5      01/05/93 14:03:07",
                    "404-555-1212 ;DATA   Second Owner                   2      01/05/93 14:03:07",
                    "912-555-1212 ;DATA   Elsewhere                      6      01/05/93 14:03:07",
                });
    WriteLines("TRASHCAN.FON", list);
    // Found in the "1-404" line and in the plain "404" line. The entry without an area code and
    // the 912 entry do not contain it.
    EXPECT_EQ(TrashcanCount("404-555-1212"), 2);
    EXPECT_EQ(Door().TrashcanMatchName.str(), "Second Owner");  // the last match's name
    // The first entry holds this text already; the third holds it once "1-" stands in front of
    // "404-555-1212".
    EXPECT_EQ(TrashcanCount("1-404-555-1212"), 2);  // the prefix puts "1-" before each line
    EXPECT_EQ(TrashcanCount("555-1212"), 4);        // a plain substring test
    EXPECT_EQ(TrashcanCount("Phone Number"), 1);    // comment lines are read too
}

}  // namespace
