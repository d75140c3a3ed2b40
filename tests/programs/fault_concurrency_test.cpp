// Programs of the system running at the same time on one board: doors on other lines beside
// a door inside, doors started together, and the list builder or the "/M" run while a door
// validates. The busy file lets one door in at a time; the shared lists and the caller's
// record are changed under locks, so nothing one program does is undone by another.
#include <signal.h>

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
        return support::WaitUntil([&] { return DosLines(ReadWholeFile(path)).size() >= lines; });
    }
};

// A second node starts the door while the first runs it: the busy file turns it away with
// code 0 and stays the first node's, so a third node is turned away too.
TEST_F(SharedBoard, SecondDoorIsTurnedAwayAndTheFirstRunGoesOn) {
    Call(FirstCallScript(), CallbackScript());
    ModemSim second({"--call-silent"}, scripts.Path());
    ModemSim third({"--call-silent"}, scripts.Path());
    board.WriteDoorFile("VRDXHOST.CFG", board.ReadDoorFile("VRDXHOST.CFG") + "COM2=" +
                                            second.Url() + "\r\nCOM3=" + third.Url() + "\r\n");

    auto first = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput("heard \"(Y/N) \"", 60s, true)) << modem->Log();
    const std::string busy = board.ReadDoorFile("VRDXNODE.BSY");
    EXPECT_THAT(busy, HasSubstr("Node PID " + std::to_string(first->Pid())));
    for (const char* port : {"2", "3"}) {
        const RunResult refused = board.RunDoor({"19200", "60", "3", "0", port}, {}, 120s);
        EXPECT_EQ(refused.exitCode, 0) << refused.out;
        EXPECT_THAT(refused.out, HasSubstr("Another NODE is using Verdex right now"));
        EXPECT_EQ(board.ReadDoorFile("VRDXNODE.BSY"), busy) << "COM" << port;
    }

    const RunResult r = first->Wait(180s);
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_EQ(board.User(kAdultCaller).SL, 30);
    EXPECT_THAT(board.ReadDoorFile("VRDXTRSH.FON"), HasSubstr("404-555-1212 ;DATA"));
    // Every run's block is in the log, each line whole.
    const std::string log = board.ReadDoorFile("VERDEX.LOG");
    EXPECT_EQ(CountOf(log, "Door Activated on "), 3);
    EXPECT_THAT(log, HasSubstr("Validated using Validation Key"));
    EXPECT_EQ(CountOf(log, "Returning user to TAG"), 3);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_EQ(CountOf(log, "\r\n"), CountOf(log, "\n"));
}

// Nodes whose callers say nothing: each door waits at the title banner once it is in.
class SilentNodes : public FaultRun {
protected:
    // Modems on COM1..COM(count), each in a call with a silent caller, and COM(count + 1) a
    // modem with no call at all (replacing those of an earlier call of Lines).
    void Lines(int count) {
        modems.clear();
        std::string cfg;
        for (const std::string& line : DosLines(board.ReadDoorFile("VRDXHOST.CFG")))
            if (line.rfind("COM", 0) != 0) cfg += line + "\r\n";
        for (int n = 1; n <= count; ++n) {
            modems.push_back(std::make_unique<ModemSim>(std::vector<std::string>{"--call-silent"},
                                                        scripts.Path()));
            cfg += "COM" + std::to_string(n) + "=" + modems.back()->Url() + "\r\n";
        }
        modems.push_back(std::make_unique<ModemSim>(std::vector<std::string>{}, scripts.Path()));
        cfg += "COM" + std::to_string(count + 1) + "=" + modems.back()->Url() + "\r\n";
        board.WriteDoorFile("VRDXHOST.CFG", cfg);
        Configure([](ConfigRecord& c) {
            c.HangupOnUser = kHangupAlways;
            c.LogLevel = 2;
        });
    }
    std::unique_ptr<Process> StartNode(int port) {
        return board.StartDoor(
            {"19200", "60", std::to_string(kAdultCaller), "0", std::to_string(port)}, {}, true);
    }
    static bool IsIn(Process& door) {
        return door.WaitForOutput("Press any Key", support::kPatience);
    }
    std::vector<std::unique_ptr<ModemSim>> modems;
};

// Beside a node inside: a node turned away, a node whose port does not exist (COM7) and one
// whose line has no carrier each end without touching the busy file; then the node inside is
// killed outright, and the next node takes its busy file over and gets in.
TEST_F(SilentNodes, OnlyTheNodeInsideOwnsTheBusyFileAndAKilledOnesIsTakenOver) {
    Lines(3);
    auto inside = StartNode(1);
    ASSERT_TRUE(IsIn(*inside)) << inside->Output();
    const std::string busy = board.ReadDoorFile("VRDXNODE.BSY");
    ASSERT_THAT(busy, HasSubstr("Node PID " + std::to_string(inside->Pid())));

    struct Beside {
        const char* what;
        int port;
        int code;
    };
    for (const Beside& b : {Beside{"turned away", 2, 0}, Beside{"no such port", 7, 22},
                            Beside{"no carrier", 4, 12}}) {
        const RunResult r = StartNode(b.port)->Wait(120s);
        EXPECT_EQ(r.exitCode, b.code) << b.what << r.out << r.err;
        EXPECT_EQ(board.ReadDoorFile("VRDXNODE.BSY"), busy) << b.what;
    }

    inside->Signal(SIGKILL);
    inside->Wait(60s);
    EXPECT_EQ(board.ReadDoorFile("VRDXNODE.BSY"), busy);  // nobody removed it: it is stale
    auto next = StartNode(3);
    ASSERT_TRUE(IsIn(*next)) << next->Output();
    EXPECT_THAT(board.ReadDoorFile("VRDXNODE.BSY"),
                HasSubstr("Node PID " + std::to_string(next->Pid())));
    next->Signal(SIGTERM);
    EXPECT_EQ(next->Wait(120s).exitCode, 12);
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"),
                HasSubstr("Busy File of a node that is gone taken over: Node PID " +
                          std::to_string(inside->Pid())));
}

// Four doors started at the same moment, round after round: exactly one gets in, the others
// are turned away, and the one inside leaves no busy file behind.
TEST_F(SilentNodes, OfFourDoorsStartedTogetherExactlyOneGetsIn) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Lines(4);  // a hang-up ends a modem's call: new calls every round
        std::vector<std::unique_ptr<Process>> doors;
        for (int port = 1; port <= 4; ++port) doors.push_back(StartNode(port));
        // The busy file names the door that got in; every other one ends, turned away. A
        // second door inside would never end and fail the test by its time-out.
        std::string busy;
        ASSERT_TRUE(support::WaitUntil([&] {
            busy = board.ReadDoorFile("VRDXNODE.BSY");
            return busy.find("\r\nNode PID ") != std::string::npos;
        }));
        int refused = 0;
        std::unique_ptr<Process> in;
        for (auto& door : doors) {
            if (busy.find("Node PID " + std::to_string(door->Pid()) + " ") != std::string::npos) {
                EXPECT_TRUE(IsIn(*door)) << door->Output();
                in = std::move(door);
                continue;
            }
            const RunResult r = door->Wait(120s);
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_THAT(r.out, HasSubstr("Another NODE is using Verdex")) << r.out;
            ++refused;
        }
        EXPECT_EQ(refused, 3);
        ASSERT_NE(in, nullptr);
        EXPECT_THAT(board.ReadDoorFile("VRDXNODE.BSY"),
                    HasSubstr("Node PID " + std::to_string(in->Pid())));
        in->Signal(SIGTERM);
        EXPECT_EQ(in->Wait(120s).exitCode, 12);
        EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    }
}

// The activity log cannot be written when the run ends (it became a directory while the caller
// was on line): the exit handler still removes the busy file and hangs the caller up, the run
// ends with its own code, and standard error says which log failed.
TEST_F(SilentNodes, ALogThatFailsAtTheEndStillLetsTheHandlerFinish) {
    Lines(1);
    auto door = StartNode(1);
    ASSERT_TRUE(IsIn(*door)) << door->Output();
    const fs::path log = board.DoorDir() / "VERDEX.LOG";
    fs::rename(log, board.DoorDir() / "VERDEX.OLD");
    fs::create_directory(log);
    door->Signal(SIGTERM);
    const RunResult r = door->Wait(120s);
    EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
    EXPECT_FALSE(board.DoorFileExists("VRDXNODE.BSY"));
    EXPECT_TRUE(modems[0]->WaitForLog("line: DTR off")) << modems[0]->Log();
    EXPECT_THAT(r.out, HasSubstr("Returning you to"));
    EXPECT_THAT(r.err, HasSubstr("verdex: " + log.string())) << r.err;
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("opening the log"));
}

// Another node changes the caller's record while the door calls him back (the SysOp there
// edits his city): the door writes back only what validation changes, so the edit stays.
TEST_F(SharedBoard, AnotherNodesEditOfTheCallersRecordStays) {
    Call(FirstCallScript(), CallbackScript());
    auto door = board.StartDoor(DoorArgs(), {}, true);
    ASSERT_TRUE(modem->Raw().WaitForOutput("heard \"Continue ? (Y/N) \"", 60s, true))
        << modem->Log();
    UserRecord edited = board.User(kAdultCaller);
    edited.Location.assign_keep("SAVANNAH, GA");
    board.WriteUser(kAdultCaller, edited);

    const RunResult r = door->Wait(180s);
    EXPECT_EQ(r.exitCode, 0) << r.out << modem->Log();
    const UserRecord after = board.User(kAdultCaller);
    EXPECT_EQ(after.SL, 30);
    EXPECT_EQ(after.Location.str(), "SAVANNAH, GA");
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
    Process builder({BinPath("fonbuild")}, board.DoorDir(), {}, "P");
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
    ASSERT_TRUE(maintenance->WaitForOutput("STATUS.DAT", support::kPatience))
        << maintenance->Output();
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
