// The "/M" run in-process: which entries go, how the list looks afterwards, the keys, the
// totals on screen and in the log, and the ends of the run.
#include "maintenance/maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/text.h"
#include "platform/dos/files.h"
#include "platform/dos/host_config.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "trashcan/status_line.h"
#include "trashcan/trashcan_board.h"
#include "trashcan/trashcan_list.h"

namespace {

using namespace trashcan_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class Maintenance : public TrashcanBoard {
protected:
    void SetUp() override {
        TrashcanBoard::SetUp();
        Door().StartDirectory = dir.Path();
    }
    void WriteList(const std::vector<std::string>& lines) const {
        dir.Write(kList, DosText(lines));
    }
    int RunMaintenance() {
        return Run([] { TrashcanMaintenance(); });
    }
};

TEST(StatusLineText, ColumnsOfTheProgressLine) {
    struct Case {
        int processed, total;
        std::string_view keys;
        const char* left;  // parts 1 and 2, 46 columns
    };
    const Case cases[] = {
        {0, 0, kMaintenanceKeys, " Record 0 of 0                  0% Complete   "},
        {1, 3, kMaintenanceKeys, " Record 1 of 3                  33% Complete  "},
        {3, 3, kBuilderKeys, " Record 3 of 3                  100% Complete "},
        {1234, 5000, kMaintenancePausedKeys, " Record 1234 of 5000            24% Complete  "},
    };
    for (const Case& c : cases) {
        const std::string line = StatusLineText(c.processed, c.total, c.keys);
        ASSERT_EQ(line.size(), 80u) << c.left;
        EXPECT_EQ(line.substr(0, 46), c.left);
        EXPECT_EQ(line.substr(46), std::string(34 - c.keys.size(), ' ') + std::string(c.keys));
    }
}

TEST(StatusLine, WritesRow25WithoutMovingTheCursor) {
    ResetVideoMemory();
    ResetConsole();
    GotoXY(5, 7);
    StatusLine(2, 4, kMaintenanceKeys, kStatusRunningAttr);
    EXPECT_EQ(WhereX(), 5);
    EXPECT_EQ(WhereY(), 7);
    const VideoCell* row = ActiveVideoMemory() + 24 * kScreenColumns;
    std::string text;
    for (int x = 0; x < kScreenColumns; ++x) {
        text.push_back(static_cast<char>(row[x].ch));
        EXPECT_EQ(row[x].attr, kStatusRunningAttr);
    }
    EXPECT_EQ(text, StatusLineText(2, 4, kMaintenanceKeys));
}

TEST(EntryBelongsTo, NameAndNumberMustBothMatch) {
    struct Case {
        std::string line;
        bool belongs;
    };
    const std::string longName(31, 'N');
    const Case cases[] = {
        {Entry("555-1212", ";DATA", "Bob Gone", "7"), true},
        {Entry("", ";VOICE", "Bob Gone", "7"), true},
        {Entry("555-1212", ";DATA", "Bob Gone", "17"), false},
        {Entry("555-1212", ";DATA", "bob gone", "7"), false},
        {Entry("555-1212", ";DATA", "Bob Gon", "7"), false},
        {"555-1212", false},
        {";Phone Number        Users Real Name                User#    Date    Time", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryBelongsTo(c.line, "Bob Gone", 7), c.belongs) << c.line;
    // A name longer than the 30 columns the readers take is never matched.
    EXPECT_FALSE(EntryBelongsTo(Entry("1", ";DATA", longName, "7"), longName, 7));
}

TEST_F(Maintenance, RemovesTheEntriesOfDeletedUsersAndNothingElse) {
    AddUser("Ann Active", 1);
    AddUser("Bob Gone", 0);
    AddUser("Cy Gone", 0);
    AddUser("Dee Lee", 4);
    const std::string bobData = Entry("555-0002", ";DATA", "Bob Gone", "2");
    const std::string bobVoice = Entry("555-0009", ";VOICE", "Bob Gone", "2");
    const std::vector<std::string> kept = {
        Entry("555-0001", ";DATA", "Ann Active", "1"),
        Entry("555-0003", ";DATA", "Bob Gone", "5"),  // the name, but another user's number
        Entry("555-0004", ";DATA", "bob gone", "2"),  // the number, but not the name
        Entry("555-0005", ";DATA", "Dee Lee", "4"),
    };
    WriteList(WithHeader({kept[0], bobData, kept[1], bobVoice, kept[2], kept[3]}));

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_THAT(ListLines(), ElementsAreArray(WithHeader(kept)));
    EXPECT_FALSE(dir.Exists("$TMPTRSH.$$$"));
    EXPECT_EQ(ScreenCount("MATCH   Removed From Trashcan"), 2);
    EXPECT_EQ(ScreenCount("Searching Phone Listing"), 2);
    EXPECT_THAT(ScreenLines(),
                ::testing::Contains(std::string("      Ann Active") + std::string(19, ' ') +
                                    " 1    " + "   Active User Account"));

    const std::vector<std::string> log = LogLines();
    const std::string removedFrom = "The following line was removed from VRDXTRSH.FON";
    const auto first = std::find(log.begin(), log.end(), removedFrom);
    ASSERT_NE(first, log.end());
    ASSERT_GE(log.end() - first, 10);
    EXPECT_THAT(
        std::vector<std::string>(first, first + 10),
        ElementsAre(removedFrom, bobData, removedFrom, bobVoice, "Total Users Removed :    2", " ",
                    "Total Active Users  :    2", "Total Deleted Users :    2",
                    "                     ------", "Total User Records  :    4"));
    EXPECT_THAT(log, ::testing::Contains("Running Maintenance on VRDXTRSH.FON"));

    EXPECT_EQ(Row(25),
              TrimRight(Center(" Maintenance Complete, Thank You for using Verdex! ", 80)));
    EXPECT_EQ(RowAttr(25), 0x1E);
    EXPECT_THAT(screen,
                HasSubstr("\r\nTotal Users Removed :    2\r\n\r\nTotal Active Users  :    2\r\n"
                          "Total Deleted Users :    2\r\n                     ------\r\n"
                          "Total User Records  :    4\r\n\a"));
    EXPECT_EQ(CursorShapeStart(), 6);
    EXPECT_EQ(CursorShapeEnd(), 7);
    EXPECT_TRUE(Door().MaintenanceMode);
}

TEST_F(Maintenance, AdjacentEntriesInAListWithoutHeaderAreAllFound) {
    AddUser("Eve Gone", 0);
    AddUser("Fay Here", 2);
    WriteList({
        ";",
        Entry("555-0001", ";DATA", "Eve Gone", "1"),
        Entry("555-0002", ";VOICE", "Eve Gone", "1"),
        Entry("555-0003", ";DATA", "Fay Here", "2"),
        Entry("555-0004", ";DATA", "Eve Gone", "1"),
        Entry("555-0005", ";VOICE", "Fay Here", "2"),
        Entry("555-0006", ";DATA", "Eve Gone", "1"),
    });

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_THAT(ListLines(), ElementsAre(";", Entry("555-0003", ";DATA", "Fay Here", "2"),
                                         Entry("555-0005", ";VOICE", "Fay Here", "2")));
    EXPECT_EQ(ScreenCount("MATCH"), 4);
}

TEST_F(Maintenance, EmptyUserFileStillShowsTheClosing) {
    const std::vector<std::string> list = WithHeader({Entry("555-0001", ";DATA", "Ann", "1")});
    WriteList(list);

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_THAT(ListLines(), ElementsAreArray(list));
    EXPECT_THAT(Row(25), HasSubstr("Maintenance Complete"));
    EXPECT_THAT(screen, HasSubstr("Total Users Removed :    0"));
    EXPECT_THAT(screen, HasSubstr("Total User Records  :    0"));
    EXPECT_THAT(LogLines(), ::testing::Contains("Total Deleted Users :    0"));
}

TEST_F(Maintenance, MissingListIsReportedAndNotCreated) {
    AddUser("Bob Gone", 0);

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_FALSE(dir.Exists(kList));
    EXPECT_THAT(ScreenLines(), ::testing::Contains("ERROR accessing VRDXTRSH.FON"));
    EXPECT_THAT(LogLines(), ::testing::Contains("Error accessing VRDXTRSH.FON"));
    EXPECT_THAT(screen, ::testing::Not(HasSubstr("Total Users Removed")));
}

TEST_F(Maintenance, MissingFilesEndWithTheirCodes) {
    struct Case {
        const char* missing;
        int code;
    };
    for (const Case& c :
         {Case{"VRDX100.DAT", 2}, Case{"STATUS.DAT", 3}, Case{"DATA/USER.LST", 4}}) {
        ResetDoorState();
        Door().StartDirectory = dir.Path();
        WriteList({Entry("555-0001", ";DATA", "Ann", "1")});
        WriteBoard();
        std::filesystem::remove(dir.Native(c.missing));
        EXPECT_EQ(RunProgram([] { TrashcanMaintenance(); }), c.code) << c.missing;
        EXPECT_THAT(ListLines(), ElementsAre(Entry("555-0001", ";DATA", "Ann", "1")));
    }
}

TEST_F(Maintenance, UserFileInTheFallbackDirectoryIsUsed) {
    AddUser("Bob Gone", 0);
    WriteList({Entry("555-0002", ";DATA", "Bob Gone", "1")});
    WriteBoard();
    std::filesystem::rename(dir.Native("DATA/USER.LST"), dir.Native("USER.LST"));

    EXPECT_EQ(RunProgram([] { TrashcanMaintenance(); }), 0);
    EXPECT_TRUE(ListLines().empty());
}

// SPACE pauses and resumes; a key pressed while paused is left for the next record to read.
TEST_F(Maintenance, PauseAndAbortKeys) {
    struct Case {
        const char* name;
        std::string atStart;               // keys waiting before the first record
        std::vector<std::string> replies;  // the key pressed at each pause, in turn
        int processed;                     // records processed by the end
        std::vector<int> pausedAfter;      // the record count each pause shows
    };
    const Case cases[] = {
        {"no key", "", {}, 6, {}},
        {"ESC on the first record", "\x1b", {}, 1, {}},
        {"SPACE, SPACE", " ", {" "}, 6, {1}},
        {"X while paused", " ", {"X", " "}, 6, {1, 3}},
        {"ESC while paused", " ", {"\x1b"}, 3, {1}},
        {"other keys", "QZ", {}, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDoorState();
        Door().StartDirectory = dir.Path();
        ClearKeyboard();
        users.resize(1);
        for (int n = 1; n <= 6; ++n) AddUser("User " + std::to_string(n), static_cast<int16_t>(n));
        WriteList({";"});
        Keys(c.atStart);

        std::vector<int> pausedAfter;
        std::size_t reply = 0;
        bool overran = false;
        SetDelayHook([&](unsigned) {
            // The paused line is up whenever the run waits.
            const std::string row = Row(25);
            EXPECT_EQ(RowAttr(25), kStatusPausedAttr);
            EXPECT_THAT(row, HasSubstr("\"Paused\" - [SPACE] to continue"));
            EXPECT_EQ(CursorShapeStart(), 14);
            pausedAfter.push_back(std::stoi(row.substr(8)));
            if (reply < c.replies.size()) {
                Keys(c.replies[reply++]);
            } else {
                overran = true;
                Keys("\x1b");
            }
        });
        screen.clear();
        EXPECT_EQ(RunMaintenance(), 0);
        EXPECT_FALSE(overran) << "paused more often than expected";
        EXPECT_EQ(pausedAfter, c.pausedAfter);
        EXPECT_THAT(screen, HasSubstr("Total User Records  :    " + std::to_string(c.processed)));
        EXPECT_EQ(ScreenCount("Active User Account"), c.processed);
    }
}

// A rewrite gives back every byte of the lines it keeps: long lines, LF line ends, a last
// line without a line end, and what lies behind a Ctrl-Z.
TEST_F(Maintenance, KeptLinesStayByteForByte) {
    AddUser("Bob Gone", 0);
    AddUser("Cy Gone", 0);
    const std::string kept = ";" + std::string(299, 'c') + "\r\n" + "lf only\n" +
                             Entry("555-0003", ";DATA", "Ann Here", "3") + "\r\n";
    const std::string behind = "\x1A" + Entry("555-0002", ";DATA", "Cy Gone", "2") + "\r\n";
    dir.Write(kList, kept.substr(0, 302) + Entry("555-0001", ";DATA", "Bob Gone", "1") + "\n" +
                         kept.substr(302) + Entry("555-0004", ";DATA", "Cy Gone", "2") + "\r\n" +
                         "no line end" + behind);

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_EQ(dir.Read(kList), kept + "no line end" + behind);
    EXPECT_EQ(ScreenCount("MATCH"), 2);
}

// A list saved with lone CRs as line ends is read line by line as every other reader reads
// it: the deleted user's entry goes, its neighbours stay byte for byte.
TEST_F(Maintenance, LoneCrEndsALineOfTheList) {
    AddUser("Bob Gone", 0);
    AddUser("Ann Here", 3);
    const std::string before = "; list\r" + Entry("555-0003", ";DATA", "Ann Here", "2") + "\r";
    const std::string after = "keep\r\n" + Entry("555-0005", ";DATA", "Ann Here", "2") + "\r";
    dir.Write(kList, before + Entry("555-0001", ";DATA", "Bob Gone", "1") + "\r" + after);

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_EQ(dir.Read(kList), before + after);
    EXPECT_EQ(ScreenCount("MATCH"), 1);
}

// Removals are written out at least once a second while the run goes on, not only at its end.
TEST_F(Maintenance, RemovalsReachTheDiskWithinASecond) {
    AddUser("Bob Gone", 0);
    AddUser("Ann Here", 2);
    const std::string ann = Entry("555-0002", ";DATA", "Ann Here", "2");
    WriteList({Entry("555-0001", ";DATA", "Bob Gone", "1"), ann});
    Keys(" ");  // pause before the second record
    std::vector<std::vector<std::string>> seen;
    SetDelayHook([&](unsigned) {
        seen.push_back(ListLines());
        AdvanceClock(600);
        if (seen.size() == 3) Keys(" ");
    });

    EXPECT_EQ(RunMaintenance(), 0);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].size(), 2u);  // just removed, not yet written
    EXPECT_EQ(seen[1].size(), 2u);  // 0.6 s on
    EXPECT_THAT(seen[2], ElementsAre(ann));
    EXPECT_THAT(ListLines(), ElementsAre(ann));
}

// A list shared through a link: the file it names loses the entry, the link stays a link,
// the mode stays, and no work file is left in either directory.
TEST_F(Maintenance, AListThatIsALinkStaysALink) {
    AddUser("Bob Gone", 0);
    const std::string other = Entry("555-0002", ";DATA", "Ann Here", "2");
    dir.Write("shared/LIST.FON", DosText({Entry("555-0001", ";DATA", "Bob Gone", "1"), other}));
    chmod(dir.Native("shared/LIST.FON").c_str(), 0640);
    ASSERT_EQ(symlink("shared/LIST.FON", dir.Native(kList).c_str()), 0);

    EXPECT_EQ(RunMaintenance(), 0);

    struct stat st;
    ASSERT_EQ(lstat(dir.Native(kList).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.Native("shared/LIST.FON").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Read("shared/LIST.FON"), DosText({other}));
    EXPECT_FALSE(dir.Exists("$TMPTRSH.$$$"));
    EXPECT_FALSE(dir.Exists("shared/$TMPTRSH.$$$"));
}

// A list on another file system than the start directory, through a drive letter: the
// removal is made there and nothing is left behind in either place.
TEST_F(Maintenance, AListOnAnotherFileSystemThroughADrive) {
    struct stat st;
    if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no /dev/shm";
    std::string shm = "/dev/shm/verdex-XXXXXX";
    ASSERT_NE(mkdtemp(shm.data()), nullptr);
    dir.Write("VRDXHOST.CFG", "DRIVE.D=" + shm + "\r\n");
    ForgetHostConfig();
    config.TrashcanList = "D:\\VRDXTRSH.FON";
    AddUser("Bob Gone", 0);
    const std::string other = Entry("555-0002", ";DATA", "Ann Here", "2");
    std::ofstream(shm + "/VRDXTRSH.FON", std::ios::binary)
        << DosText({Entry("555-0001", ";DATA", "Bob Gone", "1"), other});

    EXPECT_EQ(RunMaintenance(), 0);

    std::ifstream in(shm + "/VRDXTRSH.FON", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), DosText({other}));
    EXPECT_FALSE(std::filesystem::exists(shm + "/$TMPTRSH.$$$"));
    EXPECT_FALSE(dir.Exists("$TMPTRSH.$$$"));
    std::filesystem::remove_all(shm);
}

// Another node's door may append to the list while the run goes on: what it appended is seen
// by the next scan, and kept by the next rewrite.
TEST_F(Maintenance, EntriesAppendedDuringTheRunAreSeen) {
    AddUser("Bob Gone", 0);
    AddUser("Ann Here", 2);
    AddUser("Cy Gone", 0);
    const std::string appendedOther = Entry("555-0009", ";DATA", "Ann Here", "2");
    WriteList({Entry("555-0001", ";DATA", "Bob Gone", "1"), "keep"});
    Keys(" ");  // pause after the first record
    SetDelayHook([&](unsigned) {
        dir.Write(kList, dir.Read(kList) + appendedOther + "\r\n" +
                             Entry("555-0003", ";DATA", "Cy Gone", "3") + "\r\n");
        Keys(" ");
    });

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_THAT(ListLines(), ElementsAre("keep", appendedOther));
    EXPECT_EQ(ScreenCount("MATCH"), 2);
}

// A door that appends while the run goes on starts its entry on a line of its own, also
// behind a last line without a line end; the run takes it in, as that door wrote it.
TEST_F(Maintenance, AnEntryAppendedBehindALastLineWithoutLineEnd) {
    AddUser("Bob Gone", 0);
    AddUser("Ann Here", 2);
    AddUser("Cy Gone", 0);
    const std::string ann = Entry("555-0009", ";DATA", "Ann Here", "2");
    dir.Write(kList, Entry("555-0001", ";DATA", "Bob Gone", "1") + "\r\nkeep");
    Keys(" ");  // pause after the first record
    SetDelayHook([&](unsigned) {
        TextWriter door;
        if (door.Append(kList) == kDosOk && door.WriteLine(ann) == kDosOk &&
            door.WriteLine(Entry("555-0003", ";DATA", "Cy Gone", "3")) == kDosOk &&
            door.Close() == kDosOk)
            Keys(" ");
    });

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_EQ(dir.Read(kList), "keep\r\n" + ann + "\r\n");
    EXPECT_EQ(ScreenCount("MATCH"), 2);
}

TEST_F(Maintenance, AbortKeepsEveryRemovalAlreadyMade) {
    AddUser("Bob Gone", 0);
    AddUser("Cy Gone", 0);
    WriteList(
        {Entry("555-0001", ";DATA", "Bob Gone", "1"), Entry("555-0002", ";DATA", "Cy Gone", "2")});
    Keys("\x1b");

    EXPECT_EQ(RunMaintenance(), 0);

    EXPECT_THAT(ListLines(), ElementsAre(Entry("555-0002", ";DATA", "Cy Gone", "2")));
    EXPECT_THAT(LogLines(), ::testing::Contains("Total User Records  :    1"));
}

TEST_F(Maintenance, UnwritableWorkFileLeavesTheListWhole) {
    AddUser("Bob Gone", 0);
    const std::vector<std::string> list = {Entry("555-0001", ";DATA", "Bob Gone", "1")};
    WriteList(list);
    // A directory where the work file belongs: it cannot be created.
    dir.MakeDirectory("$TMPTRSH.$$$");

    EXPECT_EQ(RunMaintenance(), kIoCreateError);
    EXPECT_THAT(ListLines(), ElementsAreArray(list));
    // The removal shown never reached the list, so the log does not report it.
    EXPECT_EQ(ScreenCount("MATCH"), 1);
    EXPECT_THAT(LogLines(), ::testing::Not(::testing::Contains(HasSubstr("was removed"))));
}

}  // namespace
