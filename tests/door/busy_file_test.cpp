// The busy file: made and held by the run that gets in, left alone by every other run, and
// taken over when the door that made it is gone.
#include "door/busy_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/door_fixture.h"
#include "platform/dos/held_file.h"
#include "run/activity_log.h"
#include "support/other_node.h"

using support::kOtherNodesBusyFile;
using support::OtherNode;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace doortest {
namespace {

std::string HostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

class BusyFileTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        Door().Config.LogFile.assign("VERDEX.LOG");
        Door().Config.LogLevel = 2;
    }
    void TearDown() override {
        RemoveBusyFile();
        DoorTest::TearDown();
    }
    std::string Busy() const { return (Dir() / "VRDXNODE.BSY").string(); }
    std::vector<std::string> LogLines() {
        ForceFlushLog();
        const std::vector<std::string> all = Lines(ReadHere("VERDEX.LOG"));
        return all.size() > 6 ? std::vector<std::string>(all.begin() + 6, all.end())
                              : std::vector<std::string>{};
    }
};

TEST_F(BusyFileTest, TheRunThatGetsInHoldsItAndRemovesIt) {
    const std::string dir = Dir().string();
    EXPECT_FALSE(BusyFileExists(dir));
    ASSERT_TRUE(ClaimBusyFile(dir));
    EXPECT_TRUE(OwnsBusyFile());
    EXPECT_TRUE(BusyFileExists(dir));
    EXPECT_EQ(ReadHere("VRDXNODE.BSY"), "Verdex Busy File...\r\nNode PID " +
                                            std::to_string(getpid()) + " on " + HostName() +
                                            "\r\n");
    // No work file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), fs::directory_iterator()), 1);
    // A second claim while it is held (another node's run in this process) is refused.
    HeldFile other;
    HeldFileClaim claim;
    ASSERT_EQ(ClaimHeldFile(Busy(), "x", other, claim), kDosOk);
    EXPECT_FALSE(claim.claimed);

    RemoveBusyFile();
    EXPECT_FALSE(OwnsBusyFile());
    EXPECT_FALSE(Exists("VRDXNODE.BSY"));
    EXPECT_THAT(LogLines(),
                ElementsAre("Verdex Busy File Created...", "Verdex Busy File Deleted..."));
    EXPECT_THAT(transcript, HasSubstr("Verdex Busy File Created...\r\n"));
}

TEST_F(BusyFileTest, ItsLinesAreLoggedFromLevelTwo) {
    Door().Config.LogLevel = 1;
    ASSERT_TRUE(ClaimBusyFile(Dir().string()));
    RemoveBusyFile();
    EXPECT_THAT(LogLines(), ElementsAre());
    EXPECT_THAT(transcript, Not(HasSubstr("Busy File")));
}

// Another node's door is inside: the claim is refused and the file is never touched, not even
// by the refused run's removal.
TEST_F(BusyFileTest, ALiveNodesFileTurnsTheRunAwayAndStays) {
    OtherNode node2(Busy());
    ASSERT_TRUE(node2.Held());
    EXPECT_TRUE(BusyFileExists(Dir().string()));
    EXPECT_FALSE(ClaimBusyFile(Dir().string()));
    EXPECT_FALSE(OwnsBusyFile());
    RemoveBusyFile();
    EXPECT_EQ(ReadHere("VRDXNODE.BSY"), kOtherNodesBusyFile);
    EXPECT_THAT(LogLines(), ElementsAre());
}

// What a door that is gone can leave under the busy file's name; none of it keeps callers out,
// and nothing a link names is touched.
TEST_F(BusyFileTest, WhatADoorThatIsGoneLeftIsTakenOver) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& busy, const fs::path& other)> leave;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"a killed door's file",
         [](const fs::path& busy, const fs::path&) {
             WriteFile(busy, "Verdex Busy File...\r\nNode PID 31337 on node3\r\n");
         },
         "Busy File of a node that is gone taken over: Node PID 31337 on node3"},
        {"the file an older door made",
         [](const fs::path& busy, const fs::path&) { WriteFile(busy, "Verdex Busy File...\r\n"); },
         "Busy File of a node that is gone taken over: unknown"},
        {"a link planted under its name",
         [](const fs::path& busy, const fs::path& other) { fs::create_symlink(other, busy); },
         "Busy File of a node that is gone taken over: unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path other = Dir() / "somefile";
        WriteFile(other, "precious\r\n");
        c.leave(Busy(), other);
        fs::remove(Dir() / "VERDEX.LOG");

        ASSERT_TRUE(ClaimBusyFile(Dir().string()));
        EXPECT_FALSE(fs::is_symlink(Busy()));
        EXPECT_THAT(ReadHere("VRDXNODE.BSY"),
                    StartsWith("Verdex Busy File...\r\nNode PID " + std::to_string(getpid())));
        EXPECT_EQ(ReadHere("somefile"), "precious\r\n");
        RemoveBusyFile();
        EXPECT_FALSE(Exists("VRDXNODE.BSY"));
        EXPECT_EQ(ReadHere("somefile"), "precious\r\n");
        EXPECT_THAT(LogLines(), ElementsAre(c.logged, "Verdex Busy File Created...",
                                            "Verdex Busy File Deleted..."));
    }
}

// Eight doors claim the busy file at the same moment, round after round: exactly one gets in
// each time. (Each door is a process of its own, held at a gate until all are ready.)
TEST_F(BusyFileTest, OfDoorsClaimingAtTheSameMomentExactlyOneGetsIn) {
    constexpr int kDoors = 8;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int gate[2], tried[2], done[2];
        ASSERT_EQ(pipe(gate), 0);
        ASSERT_EQ(pipe(tried), 0);
        ASSERT_EQ(pipe(done), 0);
        std::vector<pid_t> doors;
        for (int n = 0; n < kDoors; ++n) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(gate[1]);
                close(tried[0]);
                close(done[1]);
                char go;
                (void)!read(gate[0], &go, 1);
                bool in = false;
                const int code = RunProgram([&] { in = ClaimBusyFile(Dir().string()); });
                (void)!write(tried[1], "t", 1);
                (void)!read(done[0], &go, 1);  // every door has tried before any lets go
                RemoveBusyFile();
                _exit(code != 0 ? 2 : in ? 1 : 0);
            }
            doors.push_back(pid);
        }
        close(gate[0]);
        close(tried[1]);
        close(done[0]);
        close(gate[1]);  // all go at once
        for (int n = 0; n < kDoors; ++n) {
            char t;
            ASSERT_EQ(read(tried[0], &t, 1), 1);
        }
        close(tried[0]);
        close(done[1]);
        int in = 0;
        for (const pid_t pid : doors) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_NE(WEXITSTATUS(status), 2);
            in += WEXITSTATUS(status) == 1;
        }
        EXPECT_EQ(in, 1);
        EXPECT_FALSE(Exists("VRDXNODE.BSY"));
    }
}

// A busy file someone deleted by hand while this run was inside, and that another node then
// made anew, is the other node's: this run's removal leaves it.
TEST_F(BusyFileTest, RemovalLeavesAFileThatIsNoLongerThisRuns) {
    ASSERT_TRUE(ClaimBusyFile(Dir().string()));
    fs::remove(Busy());
    OtherNode node2(Busy());
    RemoveBusyFile();
    EXPECT_EQ(ReadHere("VRDXNODE.BSY"), kOtherNodesBusyFile);
}

// A directory under the busy file's name cannot be taken away: the door stays closed, as the
// SysOp will see, rather than end with an error on every call.
TEST_F(BusyFileTest, ADirectoryUnderItsNameKeepsTheDoorClosed) {
    fs::create_directory(Busy());
    EXPECT_FALSE(ClaimBusyFile(Dir().string()));
    EXPECT_TRUE(fs::is_directory(Busy()));
}

// A start directory the door may not write in: the run-time error path, and nothing owned.
TEST_F(BusyFileTest, ABusyFileThatCannotBeMadeTakesTheRunTimeErrorPath) {
    const int code = Run([&] { ClaimBusyFile((Dir() / "missing").string()); });
    EXPECT_EQ(code, kIoCreateError);
    EXPECT_FALSE(OwnsBusyFile());
}

}  // namespace
}  // namespace doortest
