// "verdex /M" and fonbuild beside doors that append to the trashcan list: a test appender
// takes the list's lock and appends entries as a validating door does, all through each run,
// on a list long enough that a write-out takes a while. No entry is lost, nothing removed
// comes back, two upkeep runs at once both end normally, and work files a killed run left
// are cleared.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dos/files.h"
#include "platform/dos/list_lock.h"
#include "programs/program_fixture.h"
#include "trashcan/dated_entry.h"
#include "trashcan/trashcan_list.h"

namespace {

using namespace programs;
using namespace std::chrono_literals;

// Lines of the long list that belong to nobody the runs remove.
constexpr int kFillerLines = 300000;
constexpr int kRounds = 3;

std::string Entry(std::string_view phone, bool voice, std::string_view name, int number) {
    return trashcan_test::DatedEntryLine(phone, voice, name, number);
}

// A door on another node: appends one entry at a time under the list's lock, with a short
// pause between (a door validates one caller at a time), until stopped.
class Appender {
public:
    explicit Appender(fs::path list) : list_(std::move(list)), thread_([this] { Run(); }) {}
    ~Appender() { Stop(); }
    // Stops and answers the entries appended, in order.
    std::vector<std::string> Stop() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return appended_;
    }
    std::string Failure() const { return failure_; }
    // Waits until n entries are in (false when the appender failed first).
    bool WaitForAppended(std::size_t n) {
        std::unique_lock<std::mutex> hold(mutex_);
        appendedSome_.wait(hold, [&] { return appended_.size() >= n || !failure_.empty(); });
        return failure_.empty();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(mutex_);
        // The pause only spaces the appends out; no result depends on it.
        while (!wake_.wait_for(hold, 2ms, [this] { return stop_; })) {
            const int n = static_cast<int>(appended_.size());
            const std::string line = Entry("606-555-" + std::to_string(1000 + n % 9000), false,
                                           "CALLER " + std::to_string(n), 20000 + n);
            ListLock lock;
            TextWriter out;
            if (lock.Acquire(list_.string()) != kDosOk || out.Append(list_.string()) != kDosOk ||
                out.WriteLine(line) != kDosOk || out.Close() != kDosOk) {
                failure_ = "the appender could not append";
                appendedSome_.notify_all();
                return;
            }
            appended_.push_back(line);
            appendedSome_.notify_all();
        }
    }

    fs::path list_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable appendedSome_;
    bool stop_ = false;
    std::vector<std::string> appended_;
    std::string failure_;
    std::thread thread_;
};

class UpkeepBesideDoors : public ::testing::Test {
protected:
    void SetUp() override {
        const int total =
            static_cast<int>(fs::file_size(board.DataDir() / "USER.LST") / sizeof(UserRecord));
        for (int n = 1; n < total; ++n)
            if (board.User(n).RecordNumber == 0) deleted.push_back(n);
        ASSERT_FALSE(deleted.empty()) << "the demo board has no deleted user";
    }
    fs::path List() const { return board.DoorDir() / "VRDXTRSH.FON"; }

    // The header, the filler with the deleted users' entries spread through it, and what the
    // list must hold once /M has run (without the appended entries).
    std::vector<std::string> WriteLongList() {
        removable = 0;
        std::vector<std::string> kept = TrashcanHeader(TrashcanCreator::Builder);
        std::string text;
        for (const std::string& line : kept) text += line + "\r\n";
        for (int i = 0; i < kFillerLines; ++i) {
            if (i % (kFillerLines / static_cast<int>(deleted.size()) / 2) == 0) {
                const int n = deleted[(i / 7) % deleted.size()];
                ++removable;
                text += Entry("404-555-" + std::to_string(1000 + i % 9000), false,
                              board.User(n).RealName.str(), n) +
                        "\r\n";
            }
            const std::string line = Entry("505-555-" + std::to_string(1000 + i % 9000), false,
                                           "STAYING " + std::to_string(i), 30000 + i % 30000);
            text += line + "\r\n";
            kept.push_back(line);
        }
        board.WriteDoorFile("VRDXTRSH.FON", text);
        return kept;
    }

    Board board;
    std::vector<int> deleted;
    std::size_t removable = 0;  // entries of deleted users in the list last written
};

TEST_F(UpkeepBesideDoors, MaintenanceKeepsEveryEntryAppendedDuringItsRun) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> expected = WriteLongList();
        Appender door(List());
        const RunResult r = board.RunDoor({"/M"});
        const std::vector<std::string> appended = door.Stop();
        ASSERT_EQ(door.Failure(), "");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expected.insert(expected.end(), appended.begin(), appended.end());
        const std::vector<std::string> list = DosLines(board.ReadDoorFile("VRDXTRSH.FON"));
        ASSERT_EQ(list.size(), expected.size()) << appended.size() << " appended";
        EXPECT_TRUE(list == expected) << "the list is not the kept lines and then every append";
        EXPECT_FALSE(appended.empty());
    }
}

TEST_F(UpkeepBesideDoors, TheBuilderKeepsEveryEntryAppendedDuringItsRun) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteLongList();
        // "P" typed ahead pauses the builder at its first record, its new list begun: from
        // then on every append must reach the new list, during the pause, during the rest of
        // the run, at the swap and after it.
        Process builder({BinPath("fonbuild")}, board.DoorDir(), {}, "YES\rP");
        ASSERT_TRUE(support::WaitUntil(
            [&] { return DosLines(ReadWholeFile(board.DoorDir() / "$TMPFON$.$$$")).size() >= 9; }));
        Appender door(List());
        ASSERT_TRUE(door.WaitForAppended(20)) << door.Failure();
        builder.Write(" ");
        builder.CloseInput();
        const RunResult r = builder.Wait(120s);
        const std::vector<std::string> appended = door.Stop();
        ASSERT_EQ(door.Failure(), "");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string list = board.ReadDoorFile("VRDXTRSH.FON");
        EXPECT_EQ(list.find("STAYING "), std::string::npos) << "the old list is still there";
        // Every append is in the new list once, in the order made, behind the builder's lines.
        std::size_t at = 0;
        for (const std::string& line : appended) {
            const std::size_t found = list.find(line + "\r\n", at);
            ASSERT_NE(found, std::string::npos) << "lost: " << line;
            EXPECT_EQ(list.find(line, found + 1), std::string::npos) << "twice: " << line;
            at = found + line.size();
        }
        EXPECT_FALSE(appended.empty());
    }
}

// Two upkeep runs started together: the second waits for the first, both end normally, the
// list is what one run makes of it, and work files left by a killed run are cleared.
TEST_F(UpkeepBesideDoors, TwoMaintenanceRunsAtOnce) {
    const std::vector<std::string> expected = WriteLongList();
    board.WriteDoorFile("$TMPTRSH.$$$", "left by a killed run");
    board.WriteDoorFile("$TMPTRSH.3.$$$", "left by a killed run");
    auto first = board.StartDoor({"/M"}, {}, true);
    auto second = board.StartDoor({"/M"}, {}, true);
    const RunResult a = first->Wait(120s);
    const RunResult b = second->Wait(120s);
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_TRUE(DosLines(board.ReadDoorFile("VRDXTRSH.FON")) == expected);
    EXPECT_FALSE(board.DoorFileExists("$TMPTRSH.$$$"));
    EXPECT_FALSE(board.DoorFileExists("$TMPTRSH.3.$$$"));
    // Each removal is logged by the run that made it: once in all.
    const std::string log = board.ReadDoorFile("VERDEX.LOG");
    std::size_t removals = 0;
    for (std::size_t at = 0; (at = log.find("was removed from", at)) != std::string::npos; ++at)
        ++removals;
    EXPECT_EQ(removals, removable);
}

}  // namespace
