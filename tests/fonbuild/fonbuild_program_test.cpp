// fonbuild as the SysOp runs it: built program, demo board made by tagbbs, keys on standard
// input, and the list, the log and the exit code checked afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "programs/program_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace programs;

// Just the shape of a date is tested; its year may have two or three digits.
constexpr const char* kDate = R"(\d\d/\d\d/\d{2,3})";
constexpr const char* kTime = R"(\d\d:\d\d:\d\d)";

// Puts a backslash before each character with a meaning in a regex, so "v1.01" becomes "v1\.01"
// and its dot no longer matches any character. In the replacement, $& is the character found.
std::string Escaped(std::string_view text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(std::string(text), special, R"(\$&)");
}

// The pattern of an entry line for a user of the board; the date and time are any.
std::string EntryPattern(std::string phone, std::string_view marker, const UserRecord& user) {
    std::string name = user.RealName.str();
    std::string number = std::to_string(user.RecordNumber);
    // resize pads a short field and would cut a long one, which gives fixed columns: 13 for the
    // phone, 7 for the marker and one blank put the name at 21, and 31 more put the number at 52,
    // under their headings.
    phone.resize(13, ' ');
    std::string mark(marker);
    mark.resize(7, ' ');
    name.resize(31, ' ');
    number.resize(5, ' ');
    return Escaped(phone + mark + " " + name + number + "  ") + kDate + " " + kTime;
}

// The sizes are compared first because patterns is indexed by the lines. ASSERT_EQ leaves this
// function but not the calling test. regex_match wants the whole line to fit, so extra text at
// either end fails.
void ExpectLinesMatch(const std::vector<std::string>& lines,
                      const std::vector<std::string>& patterns) {
    ASSERT_EQ(lines.size(), patterns.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
            << "line " << i + 1 << ": " << lines[i] << "\n  pattern: " << patterns[i];
}

class Fonbuild : public ::testing::Test {
protected:
    // Without keys the program finds standard input at its end at once.
    RunResult RunFonbuild(std::string_view keys = {}) const {
        return RunProgramToEnd({BinPath("fonbuild")}, board.DoorDir(), keys);
    }
    std::vector<std::string> ListLines() const {
        return DosLines(board.ReadDoorFile("VRDXTRSH.FON"));
    }
    // The log's lines from the last run header on.
    std::vector<std::string> LastLogBlock() const {
        const std::vector<std::string> log = DosLines(board.ReadDoorFile("VERDEX.LOG"));
        // The title is the second line of a run header, so a block starts one line before it.
        // Later matches replace earlier ones, which leaves the last run; with no match this stays
        // at the end and the result is empty.
        auto at = log.end();
        for (auto it = log.begin(); it != log.end(); ++it)
            if (it->rfind(" Verdex v1.01 Standard", 0) == 0) at = it - 1;
        return at < log.begin() || at == log.end() ? std::vector<std::string>{}
                                                   : std::vector<std::string>(at, log.end());
    }

    Board board;
};

// P pauses the run until the next key; when standard input ends there, no key can come and
// the run goes on to the end instead of holding the node for ever.
TEST_F(Fonbuild, APauseAtTheEndOfInputDoesNotHoldTheRun) {
    const RunResult r = RunProgramToEnd({BinPath("fonbuild")}, board.DoorDir(), "P", 60s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(board.DoorFileExists("VRDXTRSH.FON"));
}

TEST_F(Fonbuild, BuildsTheListOfTheDemoBoard) {
    // With a list in place the program would ask before overwriting it, and this run sends no
    // answer.
    ASSERT_FALSE(board.DoorFileExists("VRDXTRSH.FON"));
    const bool withVoice = board.Config().AddVoiceToTrash != 0;

    const RunResult r = RunFonbuild();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    // Every active user above the new-user level, in the order of the user file.
    const uint8_t newUserLevel = board.User(0).SL;
    std::vector<std::string> expected;
    int added = 0, deleted = 0, unvalidated = 0, records = 0;
    const int total =
        static_cast<int>(fs::file_size(board.DataDir() / "USER.LST") / sizeof(UserRecord));
    for (int n = 1; n < total; ++n) {
        const UserRecord u = board.User(n);
        ++records;
        // Tested before the level, so a deleted record that still has the new-user level counts as
        // deleted.
        if (u.RecordNumber == 0) {
            ++deleted;
        } else if (u.SL == newUserLevel) {
            ++unvalidated;
        } else {
            // Counts users, not lines: one with both phones adds two lines to the list but one to
            // the total.
            ++added;
            if (!u.DataPhone.empty())
                expected.push_back(EntryPattern(u.DataPhone.str(), ";DATA", u));
            if (withVoice) expected.push_back(EntryPattern(u.VoicePhone.str(), ";VOICE", u));
        }
    }
    ASSERT_GT(added, 0);
    // Makes sure the board has records that must be left out; otherwise the filter would go
    // untested.
    ASSERT_GT(deleted + unvalidated, 0);

    const std::vector<std::string> lines = ListLines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_THAT(lines[1],
                HasSubstr("TAG Compatible Trashcan.Fon Listing - Created by Verdex v1.00S"));
    EXPECT_EQ(lines[7],
              ";Phone Number        Users Real Name                User#    Date    Time");
    ExpectLinesMatch(std::vector<std::string>(lines.begin() + 9, lines.end()), expected);

    // Right-aligns to four places for numbers below 100: 7 gets three blanks and 12 gets two.
    auto count = [](int n) { return std::string(n < 10 ? 3 : 2, ' ') + std::to_string(n); };
    const std::vector<std::string> block = LastLogBlock();
    ExpectLinesMatch(
        block,
        {
            " ",
            Escaped(" Verdex v1.01 Standard - Remote Autovalidation Manager for TAG v2.6c"),
            std::string(69, '-'),
            R"(Door Activated on [A-Z][a-z]+ \d\d, \d{4} at )" + std::string(kTime) + R"( hours\.)",
            "Creating a NEW VRDXTRSH\\.FON",
            "Total Users Added   : " + count(added),
            "Total Deleted Users : " + count(deleted),
            "Total Unvalidated   : " + count(unvalidated),
            "                     ------",
            "Total User Records  : " + count(records),
        });
    EXPECT_THAT(r.out, HasSubstr("Total DELETED Users : " + count(deleted)));
}

TEST_F(Fonbuild, AnExistingListIsKeptUnlessTheAnswerIsYes) {
    const std::string old = "404-555-0000 ;DATA   SOMEBODY\r\n";
    board.WriteDoorFile("VRDXTRSH.FON", old);

    // The answer must be YES in capitals; "yes" keeps the old list, and that still is a normal
    // exit.
    RunResult r = RunFonbuild("yes\r");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("The current VRDXTRSH.FON will be overwritten!"));
    EXPECT_EQ(board.ReadDoorFile("VRDXTRSH.FON"), old);

    r = RunFonbuild("YES\r");
    EXPECT_EQ(r.exitCode, 0);
    // Nine lines are heading, so more than nine means at least one entry.
    EXPECT_GT(ListLines().size(), 9u);
    EXPECT_THAT(board.ReadDoorFile("VRDXTRSH.FON"), ::testing::Not(HasSubstr("SOMEBODY")));
}

TEST_F(Fonbuild, ExitCodesOfTheFailures) {
    TempDir empty;
    EXPECT_EQ(RunProgramToEnd({BinPath("fonbuild")}, empty.Path()).exitCode, 2);

    fs::rename(board.DataDir() / "USER.LST", board.Root() / "USER.LST.SAVED");
    const RunResult noUsers = RunFonbuild();
    EXPECT_EQ(noUsers.exitCode, 4);
    // The new list is thrown away: no list was there, and none is now.
    EXPECT_FALSE(board.DoorFileExists("VRDXTRSH.FON"));
    EXPECT_FALSE(board.DoorFileExists("$TMPFON$.$$$"));
    // Put back so that STATUS.DAT is the one file missing in the last run and its code 3 is not
    // hidden by the 4 for the user file.
    fs::rename(board.Root() / "USER.LST.SAVED", board.DataDir() / "USER.LST");

    fs::remove(board.BbsDir() / "STATUS.DAT");
    EXPECT_EQ(RunFonbuild("YES\r").exitCode, 3);
}

TEST_F(Fonbuild, AListThatCannotBeWrittenIsReportedWithItsErrorNumber) {
    ConfigRecord c = board.Config();
    // The directory does not exist, so the list cannot be created there. The error number doubles
    // as the exit code, 107 in both.
    c.TrashcanList = "NOSUCH\\VRDXTRSH.FON";
    board.WriteConfig(c);

    const RunResult r = RunFonbuild();
    EXPECT_EQ(r.exitCode, 107);
    EXPECT_THAT(r.out, HasSubstr("Runtime error 107"));
}

}  // namespace
