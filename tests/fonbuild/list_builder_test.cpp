// The list builder in-process: who is written and how, the overwrite question, the keys,
// the totals, and the ends of the run.
#include "fonbuild/list_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos/files.h"
#include "platform/testing/hooks.h"
#include "trashcan/status_line.h"
#include "trashcan/trashcan_board.h"
#include "trashcan/trashcan_list.h"

namespace {

using namespace trashcan_test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

class ListBuilder : public TrashcanBoard {
protected:
    int RunBuilder() {
        return Run([] { RunListBuilder(); });
    }
    // Six validated users with a data number each.
    void AddSixUsers() {
        for (int n = 1; n <= 6; ++n)
            AddUser("User " + std::to_string(n), static_cast<int16_t>(n), 50,
                    "555-000" + std::to_string(n));
        config.AddVoiceToTrash = 0;
    }
};

TEST_F(ListBuilder, WritesEveryValidatedUserAndCountsTheRest) {
    AddUser("Sy Sop", 1, 255, "555-0001", "555-1001");
    AddUser("New Guy", 2, kNewUserLevel, "555-0002", "555-1002");  // not yet validated
    // The number 0 marks the record as deleted and outweighs its level of 200: it lands in the
    // deleted total and gets no entry.
    AddUser("Del Gone", 0, 200, "555-0003", "555-1003");           // deleted, high level
    AddUser("No Phones", 4, 50);
    AddUser("Val Id", 5, 50, "555-0005");

    EXPECT_EQ(RunBuilder(), 0);

    // A data entry needs a data phone, but with voice entries on the voice entry is written even
    // when its number is blank, as for No Phones.
    EXPECT_THAT(ListLines(), ElementsAreArray(WithHeader({
                                 Entry("555-0001", ";DATA", "Sy Sop", "1"),
                                 Entry("555-1001", ";VOICE", "Sy Sop", "1"),
                                 Entry("", ";VOICE", "No Phones", "4"),
                                 Entry("555-0005", ";DATA", "Val Id", "5"),
                                 Entry("", ";VOICE", "Val Id", "5"),
                             })));
    EXPECT_THAT(ListLines()[1], HasSubstr("Verdex v1.00S"));
    EXPECT_THAT(screen, Not(HasSubstr("will be overwritten")));
    // Three users were added although five entries were written: the message and the total count
    // users, not lines.
    EXPECT_EQ(ScreenCount("Added to Trashcan File"), 3);
    // Name and padding fill 29 columns (7 + 22 here, 6 + 23 for Sy Sop), and the number field
    // takes the next 9, so the verdicts line up.
    EXPECT_THAT(ScreenLines(), Contains(std::string("      New Guy") + std::string(22, ' ') +
                                        " -----   NOT Added to Phone Listing"));
    EXPECT_THAT(ScreenLines(), Contains(std::string("      Sy Sop") + std::string(23, ' ') +
                                        " 1       Added to Trashcan File"));
    EXPECT_THAT(screen, HasSubstr("\r\nTotal Users Added   :    3\r\nTotal Unvalidated   :    1\r\n"
                                  "Total DELETED Users :    1\r\n                     ------\r\n"
                                  "Total User Records  :    5\r\n"));

    const std::vector<std::string> log = LogLines();
    EXPECT_THAT(log, Contains("Creating a NEW VRDXTRSH.FON"));
    const auto totals = std::find(log.begin(), log.end(), "Total Users Added   :    3");
    // If the first total is missing, find returns end and the distance is 0. Stopping here keeps
    // the range below from running past the log.
    ASSERT_GE(log.end() - totals, 5);
    // The log puts deleted users before unvalidated ones, the reverse of the screen, and spells
    // the label differently.
    EXPECT_THAT(std::vector<std::string>(totals, totals + 5),
                ElementsAre("Total Users Added   :    3", "Total Deleted Users :    1",
                            "Total Unvalidated   :    1", "                     ------",
                            "Total User Records  :    5"));

    // Progress reaches 5 of 5 because skipped records count as processed too.
    EXPECT_EQ(Row(25), TrimRight(StatusLineText(5, 5, kBuilderKeys)));
    EXPECT_EQ(RowAttr(25), kStatusRunningAttr);
    EXPECT_EQ(CursorShapeStart(), 6);
    EXPECT_EQ(CursorShapeEnd(), 7);
}

TEST_F(ListBuilder, WithoutVoiceNumbersAUserWithoutDataPhoneIsAddedButNotWritten) {
    config.AddVoiceToTrash = 0;
    AddUser("Val Id", 1, 50, "555-0001", "555-1001");
    AddUser("No Data", 2, 50, "", "555-1002");

    EXPECT_EQ(RunBuilder(), 0);

    EXPECT_THAT(ListLines(),
                ElementsAreArray(WithHeader({Entry("555-0001", ";DATA", "Val Id", "1")})));
    // No Data gets no line in the list, yet is shown and totalled as added.
    EXPECT_EQ(ScreenCount("Added to Trashcan File"), 2);
    EXPECT_THAT(screen, HasSubstr("Total Users Added   :    2"));
}

TEST_F(ListBuilder, AnExistingListIsReplacedOnlyAfterAnExactYes) {
    struct Case {
        const char* typed;
        bool replaced;
    };
    // The answer is compared after editing: in the second case the backspace removes the X, and
    // the S completes YES. Lower case, extra characters, an empty line and the end of input all
    // count as a refusal.
    const Case cases[] = {
        {"YES\r", true},   {"YEX\bS\r", true}, {"yes\r", false},
        {"YES!\r", false}, {"\r", false},      {"", false},  // end of input
    };
    const std::string old = "old list\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.typed)));
        ResetDoorState();
        ClearKeyboard();
        // Keeps slot 0, which is not counted as a user, and drops those of the previous case.
        users.resize(1);
        config.AddVoiceToTrash = 0;
        AddUser("Val Id", 1, 50, "555-0001");
        dir.Write(kList, old);
        // A log left by the previous case would satisfy the header check at the end of the loop.
        std::filesystem::remove(dir.Native(kLog));
        screen.clear();
        Keys(c.typed);

        // Refusing is a normal end, so the exit code is 0 either way.
        EXPECT_EQ(RunBuilder(), 0);

        EXPECT_THAT(screen, HasSubstr("\a\aThe current VRDXTRSH.FON will be overwritten!\r\n"
                                      "Type \"YES\" if you wish to continue : "));
        if (c.replaced) {
            // Nine header lines and one entry.
            EXPECT_EQ(ListLines().size(), 10u);
        } else {
            EXPECT_EQ(dir.Read(kList), old);
            EXPECT_THAT(screen, Not(HasSubstr("Total User Records")));
        }
        // The run's header reaches the log however the run ends.
        EXPECT_THAT(LogLines(), Contains("Creating a NEW VRDXTRSH.FON"));
    }
}

// P holds the run until the next key, which the next record then reads; ESC ends the run
// after the record it was read at.
TEST_F(ListBuilder, PauseAndAbortKeys) {
    struct Case {
        const char* name;
        std::string atStart;
        std::vector<std::string> replies;  // the key pressed at each pause, in turn
        int processed;
        int pauses;
    };
    // For P, then ESC: P is read at record 1 and pauses the run, ESC ends the pause but stays in
    // the keyboard, and record 2 reads it. Record 2 is still finished, which makes 2 processed and
    // 1 pause.
    const Case cases[] = {
        {"ESC on the first record", "\x1b", {}, 1, 0}, {"P, then X", "P", {"X"}, 6, 1},
        {"P, then P, then X", "p", {"P", "X"}, 6, 2},  {"P, then ESC", "P", {"\x1b"}, 2, 1},
        {"SPACE does nothing here", " ", {}, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDoorState();
        ClearKeyboard();
        users.resize(1);
        AddSixUsers();
        // With an old list present, the overwrite question would swallow the keys meant for the
        // records.
        std::filesystem::remove(dir.Native(kList));
        screen.clear();
        Keys(c.atStart);
        int pauses = 0;
        std::size_t reply = 0;
        // The hook runs when the builder waits. It supplies a key on each call, so one call stands
        // for one pause. Once the replies are used up it sends ESC, so a run that pauses too often
        // ends and fails on the counts instead of hanging.
        SetDelayHook([&](unsigned) {
            ++pauses;
            Keys(reply < c.replies.size() ? c.replies[reply++] : std::string("\x1b"));
        });

        EXPECT_EQ(RunBuilder(), 0);

        EXPECT_EQ(pauses, c.pauses);
        EXPECT_THAT(screen, HasSubstr("Total User Records  :    " + std::to_string(c.processed)));
        // Every record processed was classified and written before the run stopped.
        EXPECT_EQ(ListLines().size(), 9u + c.processed);
    }
}

TEST_F(ListBuilder, MissingFilesEndWithTheirCodes) {
    struct Case {
        const char* missing;
        int code;
        std::size_t listLines;  // what the list holds afterwards (none: not created)
    };
    const Case cases[] = {{"VRDX100.DAT", 2, 0}, {"STATUS.DAT", 3, 0}, {"DATA/USER.LST", 4, 0}};
    AddUser("Val Id", 1, 50, "555-0001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        ResetDoorState();
        std::filesystem::remove(dir.Native(kList));
        std::filesystem::remove(dir.Native(kLog));
        screen.clear();
        // Puts back the file the previous case removed, so that just one is missing.
        WriteBoard();
        std::filesystem::remove(dir.Native(c.missing));

        EXPECT_EQ(RunProgram([] { RunListBuilder(); }), c.code);

        EXPECT_EQ(ListLines().size(), c.listLines);
        // Without VRDX100.DAT the run ends before a log exists; without the user file the log
        // already has its header, and the work file must be gone again.
        if (c.code == 2) {
            EXPECT_FALSE(dir.Exists(kLog));
            EXPECT_EQ(ScreenCount("Initilizing"), 1);
        }
        if (c.code == 4) {
            EXPECT_THAT(LogLines(), Contains("Creating a NEW VRDXTRSH.FON"));
            EXPECT_FALSE(dir.Exists("$TMPFON$.$$$"));
        }
    }
}

// The new list replaces the old one only when it is whole: a user file that cannot be read
// leaves the old list as it was, and no work file behind.
TEST_F(ListBuilder, AnUnreadableUserFileLeavesTheOldList) {
    AddUser("Val Id", 1, 50, "555-0001");
    const std::string old = DosText({"old list", Entry("555-0009", ";DATA", "Old One", "9")});
    dir.Write(kList, old);
    WriteBoard();
    // The file exists but is empty, so the run gets past the check that ends with code 4 and fails
    // on reading instead.
    dir.Write("DATA/USER.LST", "");
    Keys("YES\r");

    EXPECT_EQ(RunProgram([] { RunListBuilder(); }), kIoReadError);

    EXPECT_THAT(ScreenLines(), Contains(HasSubstr("Runtime error 100")));
    EXPECT_EQ(dir.Read(kList), old);
    EXPECT_FALSE(dir.Exists("$TMPFON$.$$$"));
}

// An entry a door appended to the old list while the new one was written is taken over.
TEST_F(ListBuilder, AnEntryAppendedDuringTheRunIsKept) {
    AddSixUsers();
    const std::string appended = Entry("555-0099", ";DATA", "Late Comer", "7");
    dir.Write(kList, "old list");  // its last line has no line end
    // YES answers the question; the P behind it is read at the first record and opens the pause in
    // which the door appends.
    Keys("YES\rP");
    SetDelayHook([&](unsigned) {
        TextWriter door;
        if (door.Append(kList) == kDosOk && door.WriteLine(appended) == kDosOk &&
            door.Close() == kDosOk)
            Keys(" ");
    });

    EXPECT_EQ(RunBuilder(), 0);

    const std::vector<std::string> lines = ListLines();
    // Nine header lines, six users and the late entry, which comes last and is not joined to the
    // unfinished old line.
    EXPECT_EQ(lines.size(), 9u + 6u + 1u);
    EXPECT_EQ(lines.back(), appended);
    EXPECT_THAT(lines, Not(Contains("old list")));
}

TEST_F(ListBuilder, AListThatCannotBeCreatedIsARunTimeError) {
    // No list can exist under this path, so no question is asked and the run fails when it creates
    // the new one, after its header was logged.
    config.TrashcanList = "NOSUCHDIR\\VRDXTRSH.FON";
    AddUser("Val Id", 1, 50, "555-0001");

    EXPECT_EQ(RunBuilder(), kIoCreateError);

    EXPECT_THAT(ScreenLines(), Contains(HasSubstr("Runtime error 107")));
    EXPECT_THAT(LogLines(), Contains("Creating a NEW NOSUCHDIR\\VRDXTRSH.FON"));
}

}  // namespace
