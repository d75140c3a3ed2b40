// NUISANCE.LST and USERABRT.LST: header, entries, prefix counting, the lowered level.
#include "bbsdata/nuisance.h"

#include <gtest/gtest.h>

#include "bbsdata/validation_fixture.h"
#include "run/exit_codes.h"

using namespace vtest;

namespace {

// 67 characters of rule, plus five leading spaces and a corner on each side, give the 74 columns
// checked for every box line.
const std::string kBoxRule(67, '\xC4');

// The header both lists share but for their title and column heading.
std::vector<std::string> ExpectedHeader(const std::string& title, const std::string& heading) {
    // Eight of the nine header lines are built here. The caller must take the notice out of the
    // actual lines before comparing, or everything from the fourth line on would be off by one.
    return {
        "     \xDA" + kBoxRule + "\xBF",
        "     \xB3" + title + "\xB3",
        "     \xB3" + kBoxRule + "\xB3",
        // line 4, the notice, is checked for its frame only
        "     \xC0" + kBoxRule + "\xD9",
        "",
        std::string(79, '-'),
        heading,
        std::string(79, '-'),
    };
}

// Compares the first nine lines of a list with the expected header. The ASSERT leaves only this
// helper, not the calling test, so callers check the line count themselves before they index the
// entries.
void ExpectHeader(const std::vector<std::string>& lines, const std::string& title,
                  const std::string& heading) {
    ASSERT_GE(lines.size(), 9u);
    std::vector<std::string> withoutNotice = lines;
    const std::string notice = withoutNotice[3];
    // Index 3 is the notice. With it removed, cutting to eight lines drops the entries and leaves
    // just what ExpectedHeader returns.
    withoutNotice.erase(withoutNotice.begin() + 3);
    withoutNotice.resize(8);
    EXPECT_EQ(withoutNotice, ExpectedHeader(title, heading));
    EXPECT_EQ(notice.size(), 74u);
    EXPECT_EQ(notice.substr(0, 6), "     \xB3");
    EXPECT_EQ(notice.back(), '\xB3');
    for (const std::string& box : {lines[0], lines[1], lines[2], lines[4]})
        EXPECT_EQ(box.size(), 74u);
}

// Adds nothing to the fixture; it gives these tests their own suite name.
class NuisanceTest : public BoardTest {};

// Adding to a missing list writes the header and the entry, and the next call appends the entry
// alone. The user's name and the time come from the fixture's state, since only the number is
// passed.
TEST_F(NuisanceTest, FirstNuisanceEntryCreatesTheListWithItsHeader) {
    std::string result;
    ASSERT_EQ(Run([&] { result = AddNuisance("555-1212"); }), 0);
    EXPECT_EQ(result, "555-1212 Written to NUISANCE.LST");
    ASSERT_EQ(Run([&] { result = AddNuisance("1-912-555-1212"); }), 0);

    const auto lines = ReadDosLines(File("Nuisance.lst"));
    ExpectHeader(lines, "       Verdex \"Nuisance Phone\" Log  -  Verdex v1.01S Standard      ",
                 "Phone #         User REAL Name                   Date       Time    ");
    // The header takes indexes 0 to 8, so the first entry is at 9. The number is padded to 16
    // columns: 8 characters and 8 spaces, or 14 and 2.
    ASSERT_EQ(lines.size(), 11u);  // one header, two entries
    EXPECT_EQ(lines[9], "555-1212        John Q. Public                 01/05/93   14:03:07");
    EXPECT_EQ(lines[10], "1-912-555-1212  John Q. Public                 01/05/93   14:03:07");
}

// Unlike AddNuisance, the name is passed in. The title, the column heading and the entry's columns
// differ from the other list, while the frame is the same.
TEST_F(NuisanceTest, UserAbortEntriesAndHeader) {
    std::string result;
    ASSERT_EQ(Run([&] { result = AddUserAbort("John Q. Public"); }), 0);
    EXPECT_EQ(result, "John Q. Public added to USERABRT.LST");
    const auto lines = ReadDosLines(File("USERABRT.LST"));
    ExpectHeader(lines, "         Verdex \"User Abort List\"  -  Verdex v1.01 Standard        ",
                 "Users REAL Name                 Date      Time                                 ");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9], "John Q. Public                01/05/93  14:03:07");
}

// An entry counts for the number or the name of its first field, whole: never for a number or
// a name that merely begins it, and a name cannot write a line of somebody else's.
TEST_F(NuisanceTest, EntriesCountForTheirOwnNumberAndNameOnly) {
    EXPECT_EQ(NuisanceCount("555-1212"), 0);  // no list
    EXPECT_EQ(UserAbortCount("JOHN SMITH"), 0);
    for (const char* number : {"555-12123", "555-1212", "1-404-555-1212", "5551212"})
        ASSERT_EQ(Run([&] { AddNuisance(number); }), 0);
    EXPECT_EQ(NuisanceCount("555-1212"), 2);  // written in either grouping
    EXPECT_EQ(NuisanceCount("1-404-555-1212"), 1);
    EXPECT_EQ(NuisanceCount("404-555-1212"), 1);  // the same number without the prefix
    EXPECT_EQ(NuisanceCount("555-121"), 0);
    EXPECT_EQ(NuisanceCount(""), 0);

    for (const char* name :
         {"JOHN SMITHSON", "JOHN SMITH", "john smith", "RITA FERNANDEZ JR", "Z\r\nRITA FERNANDEZ"})
        ASSERT_EQ(Run([&] { AddUserAbort(name); }), 0);
    EXPECT_EQ(UserAbortCount("JOHN SMITH"), 1);
    EXPECT_EQ(UserAbortCount("JOHN SMITHSON"), 1);
    EXPECT_EQ(UserAbortCount("RITA FERNANDEZ"), 0);
    EXPECT_EQ(UserAbortCount("RITA FERNANDEZ JR"), 1);
    EXPECT_EQ(UserAbortCount("Z\r\nRITA FERNANDEZ"), 1);  // his own line, shown escaped
    EXPECT_EQ(UserAbortCount(""), 0);
    EXPECT_EQ(UserAbortCount("Users"), 0);  // the column heading is nobody's entry
    const auto lines = ReadDosLines(File("USERABRT.LST"));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[13].substr(0, 20), "Z^M^JRITA FERNANDEZ ");

    // Lines written by hand, with the time or the date and time left out.
    WriteFileBytes(File("USERABRT.LST"), "RITA FERNANDEZ  01/02/93\r\nRITA FERNANDEZ\r\n");
    EXPECT_EQ(UserAbortCount("RITA FERNANDEZ"), 2);
}

// The failure must end the run with a code of at least kIoReadError, and the thing that bears the
// list's name must still be there afterwards.
TEST_F(NuisanceTest, AnExistingListThatCannotBeAppendedToIsNeverRecreated) {
    // A directory of the list's name exists but cannot be opened as a file.
    std::filesystem::create_directory(File("Nuisance.lst"));
    const int code = Run([] { AddNuisance("555-1212"); });
    EXPECT_GE(code, kIoReadError);
    EXPECT_TRUE(std::filesystem::is_directory(File("Nuisance.lst")));
}

// The header belongs to creation only. An existing file without one stays without, and its single
// line is kept above the new entry.
TEST_F(NuisanceTest, AppendingKeepsEarlierEntriesAndTheHeaderOnce) {
    WriteLines("USERABRT.LST", {"kept by hand"});
    ASSERT_EQ(Run([] { AddUserAbort("John Q. Public"); }), 0);
    EXPECT_EQ(ReadDosLines(File("USERABRT.LST")),
              (std::vector<std::string>{"kept by hand",
                                        "John Q. Public                01/05/93  14:03:07"}));
}

// Covers three outcomes in turn on one board: a successful write, a missing user file and a file
// that refuses the write. The order matters, because each step changes or replaces USER.LST for
// the next.
TEST_F(NuisanceTest, LowerNuisanceLevelWritesTheNewLevelAndLogsIt) {
    Door().Config.NuisanceSl = 5;
    ASSERT_EQ(Run(LowerNuisanceLevel), 0);
    EXPECT_EQ(UserOnDisk(3).SL, 5);
    EXPECT_EQ(UserOnDisk(3).RealName.str(), "John Q. Public");
    EXPECT_NE(LogText().find("John Q. Public #3 Lowered to SL of [5]"), std::string::npos);

    std::filesystem::remove(DataFile("USER.LST"));
    EXPECT_EQ(Run(LowerNuisanceLevel), kExitUserUpdate);

    // A file that opens but takes no write (a full disk): logged, and the level not claimed.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The link can be created because USER.LST was removed above. The device opens normally and
    // fails each write for lack of space.
    std::filesystem::create_symlink("/dev/full", DataFile("USER.LST"));
    // The log still holds the "[5]" line of the first run. A different level lets the last check
    // tell a new claim from that old one.
    Door().Config.NuisanceSl = 2;
    EXPECT_EQ(Run(LowerNuisanceLevel), kExitUserUpdate);
    const std::string log = LogText();
    EXPECT_NE(log.find("Unable to Write Changes to User.lst, Users SL unchanged."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Lowered to SL of [2]"), std::string::npos);
}

}  // namespace
