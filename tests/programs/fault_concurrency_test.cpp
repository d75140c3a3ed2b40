// Programs of the system running at the same time on one board: a second door on another
// line, and the list builder or the "/M" run while a door validates. Nothing locks the files
// they share; what the tests pin down is what survives.
#include <regex>

#include "programs/fault_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace programs {
namespace {

// Every line of a trashcan list is a comment or a whole entry.
void ExpectWholeEntries(const std::string& list) {
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
    const std::regex entry(
        R"(\d{3}-\d{3}-\d{4} ;(DATA|VOICE) +\S.* +\d+ +\d\d/\d\d/\d+ \d\d:\d\d:\d\d)");
    for (const std::string& line : DosLines(list)) {
        if (!line.empty() && line[0] == ';') continue;
        EXPECT_TRUE(std::regex_match(line, entry)) << line;
    }
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class SharedBoard : public FaultRun {
protected:
    // Waits (in real time) until path exists and holds at least lines lines.
    static bool WaitForLines(const fs::path& path, std::size_t lines) {
        for (int i = 0; i < 2000; ++i) {
            if (DosLines(ReadWholeFile(path)).size() >= lines) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

// A second node starts the door while the first runs it: the busy file turns it away with
// code 0. Its exit handler removes the busy file as every run's does, so from then on the
// first node's run is no longer marked.
TEST_F(SharedBoard, SecondDoorIsTurnedAwayAndTheFirstRunGoesOn) {
    Call(FirstCallScript(), CallbackScript());
    ModemSim second({"--call-silent"}, scripts.Path());
    board.WriteDoorFile("VRDXHOST.CFG",
                        board.ReadDoorFile("VRDXHOST.CFG") + "COM2=" + second.Url() + "\r\n");

    auto first = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput("heard \"(Y/N) \"", 60s, true)) << modem->Log();
    EXPECT_TRUE(board.DoorFileExists("VRDXNODE.BSY"));
    const RunResult refused = board.RunDoor({"2400", "60", "3", "0", "2"}, {}, 120s);
    EXPECT_EQ(refused.exitCode, 0) << refused.out;
    EXPECT_THAT(refused.out, HasSubstr("Another NODE is using Verdex right now"));
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));

    const RunResult r = first->Wait(180s);
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_EQ(board.User(kAdultCaller).SL, 30);
    EXPECT_THAT(board.ReadDoorFile("VRDXTRSH.FON"), HasSubstr("404-555-1212 ;DATA"));
    // Both runs' blocks are in the log, each line whole.
    const std::string log = board.ReadDoorFile("VERDEX.LOG");
    EXPECT_EQ(CountOf(log, "Door Activated on "), 2);
    EXPECT_THAT(log, HasSubstr("Validated using Validation Key"));
    EXPECT_EQ(CountOf(log, "Returning user to TAG"), 2);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_EQ(CountOf(log, "\r\n"), CountOf(log, "\n"));
}

// The list builder is writing the new list beside the old one, paused just after it read
// the caller's record (not yet validated, so not in its list); the door validates him and
// appends his entry to the old list meanwhile. The new list takes the entry over, whole,
// behind the builder's own lines.
TEST_F(SharedBoard, ListBuilderRewritingTheListKeepsAnEntryAppendedMeanwhile) {
    // The caller at record 1, the first the builder reads.
    UserRecord caller = board.User(kAdultCaller);
    caller.RecordNumber = 1;
    board.WriteUser(1, caller);
    Call(FirstCallScript(), CallbackScript());

    // "P" typed ahead pauses the builder at its first record.
    Process builder({BinPath("fonbuild")}, board.DoorDir());
    builder.Write("P");
    ASSERT_TRUE(WaitForLines(board.DoorDir() / "$TMPFON$.$$$", 9));

    const RunResult door = Door(1);
    ASSERT_EQ(door.exitCode, 0) << door.out << modem->Log();
    EXPECT_THAT(board.ReadDoorFile("VRDXTRSH.FON"), HasSubstr("404-555-1212 ;DATA"));

    builder.Write(" ");
    builder.CloseInput();
    const RunResult built = builder.Wait(120s);
    EXPECT_EQ(built.exitCode, 0) << built.out;
    const std::string list = board.ReadDoorFile("VRDXTRSH.FON");
    ExpectWholeEntries(list);
    EXPECT_EQ(CountOf(list, "404-555-1212 ;DATA"), 1) << list;
    EXPECT_THAT(list, HasSubstr("404-555-7778 ;DATA   GRACE OKAFOR"));  // the builder's own
    EXPECT_FALSE(board.DoorFileExists("$TMPFON$.$$$"));
}

// The "/M" run, paused at its first user, while the door validates and appends: the run
// reads the list afresh when it has grown, so the new entry survives the rewrite that takes
// a deleted user's entries out.
TEST_F(SharedBoard, MaintenanceRunKeepsAnEntryAppendedWhileItRuns) {
    const std::string deleted =
        "404-555-9999 ;DATA   VICTOR LANE                    5      01/05/93 09:00:00\r\n";
    const std::string kept =
        "404-555-7778 ;DATA   GRACE OKAFOR                   4      01/05/93 09:00:00\r\n";
    board.WriteDoorFile("VRDXTRSH.FON", "; the list\r\n" + deleted + kept);
    Call(FirstCallScript(), CallbackScript());

    // A space typed ahead pauses the run at its first user.
    auto maintenance = board.StartDoor({"/M"}, " ");
    std::this_thread::sleep_for(500ms);
    const RunResult door = Door();
    ASSERT_EQ(door.exitCode, 0) << door.out << modem->Log();

    maintenance->Write(" ");
    maintenance->CloseInput();
    const RunResult pruned = maintenance->Wait(120s);
    EXPECT_EQ(pruned.exitCode, 0) << pruned.out;
    const std::string list = board.ReadDoorFile("VRDXTRSH.FON");
    ExpectWholeEntries(list);
    EXPECT_THAT(list, Not(HasSubstr("VICTOR LANE")));
    EXPECT_THAT(list, HasSubstr(kept));
    EXPECT_THAT(list, HasSubstr("404-555-1212 ;DATA   MARTIN KELLER"));
}

}  // namespace
}  // namespace programs
