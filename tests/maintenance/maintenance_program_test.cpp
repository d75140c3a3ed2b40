// "verdex /M" as the SysOp runs it: the built door on a demo board made by tagbbs, the list
// and the log block checked line by line afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "programs/program_fixture.h"
#include "trashcan/dated_entry.h"
#include "trashcan/trashcan_list.h"

namespace {

using ::testing::HasSubstr;
using namespace programs;
using namespace std::chrono_literals;

std::string Escaped(std::string_view text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(std::string(text), special, R"(\$&)");
}

std::string Entry(std::string_view phone, bool voice, const UserRecord& user, int number) {
    return trashcan_test::DatedEntryLine(phone, voice, user.RealName.str(), number);
}

class MaintenanceProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A deleted user of the demo board and an active one.
        const int total =
            static_cast<int>(fs::file_size(board.DataDir() / "USER.LST") / sizeof(UserRecord));
        for (int n = 1; n < total; ++n) {
            const UserRecord u = board.User(n);
            if (u.RecordNumber == 0 && deleted == 0) deleted = n;
            if (u.RecordNumber != 0 && active == 0) active = n;
        }
        records = total - 1;
        ASSERT_NE(deleted, 0) << "the demo board has no deleted user";
        ASSERT_NE(active, 0);
    }
    void WriteList(const std::vector<std::string>& entries) const {
        std::string text;
        for (const std::string& line : TrashcanHeader(TrashcanCreator::Builder))
            text += line + "\r\n";
        for (const std::string& line : entries) text += line + "\r\n";
        board.WriteDoorFile("VRDXTRSH.FON", text);
    }
    std::vector<std::string> LastLogBlock() const {
        const std::vector<std::string> log = DosLines(board.ReadDoorFile("VERDEX.LOG"));
        auto at = log.end();
        for (auto it = log.begin() + 1; it < log.end(); ++it)
            if (it->rfind(" Verdex v1.01 Standard", 0) == 0) at = it - 1;
        return at == log.end() ? std::vector<std::string>{}
                               : std::vector<std::string>(at, log.end());
    }

    Board board;
    int deleted = 0, active = 0, records = 0;
};

TEST_F(MaintenanceProgram, RemovesTheDeletedUsersEntries) {
    const UserRecord gone = board.User(deleted);
    const UserRecord here = board.User(active);
    const std::vector<std::string> kept = {
        Entry("404-555-0001", false, here, active),
        Entry("404-555-0003", false, gone, active),  // the name, with another user's number
    };
    const std::string goneData = Entry("404-555-0002", false, gone, deleted);
    const std::string goneVoice = Entry("404-555-0009", true, gone, deleted);

    // "/M" in any case, with any further parameters.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/M"}, std::vector<std::string>{"/m", "60", "extra"}}) {
        SCOPED_TRACE(args[0]);
        WriteList({kept[0], goneData, kept[1], goneVoice});
        const RunResult r = board.RunDoor(args);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<std::string> expectedList = TrashcanHeader(TrashcanCreator::Builder);
        expectedList.insert(expectedList.end(), kept.begin(), kept.end());
        EXPECT_EQ(DosLines(board.ReadDoorFile("VRDXTRSH.FON")), expectedList);
        EXPECT_FALSE(board.DoorFileExists("$TMPTRSH.$$$"));
        EXPECT_THAT(r.out, HasSubstr("MATCH   Removed From Trashcan"));

        auto count = [](int n) { return std::string(n < 10 ? 3 : 2, ' ') + std::to_string(n); };
        const std::vector<std::string> expected = {
            " ",
            Escaped(" Verdex v1.01 Standard - Remote Autovalidation Manager for TAG v2.6c"),
            std::string(69, '-'),
            R"(Door Activated on [A-Z][a-z]+ \d\d, \d{4} at \d\d:\d\d:\d\d hours\.)",
            "Running Maintenance on VRDXTRSH\\.FON",
            "The following line was removed from VRDXTRSH\\.FON",
            Escaped(goneData),
            "The following line was removed from VRDXTRSH\\.FON",
            Escaped(goneVoice),
            "Total Users Removed :    2",
            " ",
            "Total Active Users  : " + count(records - 1),
            "Total Deleted Users :    1",
            "                     ------",
            "Total User Records  : " + count(records),
            std::string(69, '-'),
            " ",
        };
        const std::vector<std::string> block = LastLogBlock();
        ASSERT_EQ(block.size(), expected.size()) << board.ReadDoorFile("VERDEX.LOG");
        for (std::size_t i = 0; i < block.size(); ++i)
            EXPECT_TRUE(std::regex_match(block[i], std::regex(expected[i])))
                << "log line " << i + 1 << ": " << block[i];
    }
}

// SPACE pauses the run until the next key; when standard input ends there, no key can come
// and the run goes on instead of holding the node for ever.
TEST_F(MaintenanceProgram, APauseAtTheEndOfInputDoesNotHoldTheRun) {
    WriteList({Entry("404-555-0002", false, board.User(deleted), deleted)});
    const RunResult r = board.RunDoor({"/M"}, " ", 60s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Total Users Removed"));
}

// An ESC typed before the run began is read at the first record: that record is processed,
// then the run ends (the lone ESC is told from a key sequence by when it arrived).
TEST_F(MaintenanceProgram, EscBeforeTheFirstRecordEndsTheRunThere) {
    WriteList({Entry("404-555-0002", false, board.User(deleted), deleted)});
    const RunResult r = board.RunDoor({"/M"}, "\x1b", 60s);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Total User Records  :    1")) << r.out;
}

TEST_F(MaintenanceProgram, MissingListEndsNormallyAndCreatesNothing) {
    board.RemoveDoorFile("VRDXTRSH.FON");
    const RunResult r = board.RunDoor({"/M"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("ERROR accessing VRDXTRSH.FON"));
    EXPECT_FALSE(board.DoorFileExists("VRDXTRSH.FON"));
    EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("Error accessing VRDXTRSH.FON\r\n"));
}

// The list's existence test is a directory search: a list named in a directory that is not
// there is reported as "path not found" in the error log when the run ends.
TEST_F(MaintenanceProgram, ListInAMissingDirectoryIsReportedAsPathNotFound) {
    ConfigRecord config = board.Config();
    config.TrashcanList.assign("NODIR\\VRDXTRSH.FON");
    board.WriteConfig(config);
    const RunResult r = board.RunDoor({"/M"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("ERROR accessing NODIR\\VRDXTRSH.FON"));
    EXPECT_THAT(board.ReadDoorFile("Verdex.Err"), HasSubstr("DosError Occured - ERROR[3]\r\n"));
}

// A run killed part way leaves a whole list: every line is one of the old lines, in order,
// each missing one is a deleted user's entry, and the log names no removal that is not on
// disk. The keys hold the run part way (SPACE pauses; each X while paused lets two records
// through), so the kill finds one removal written out and the next one shown, whether or
// not its second has come.
TEST_F(MaintenanceProgram, AKilledRunLeavesAWholeList) {
    constexpr int kUsers = 2000;
    std::string userFile =
        ReadWholeFile(board.DataDir() / "USER.LST").substr(0, sizeof(UserRecord));
    std::vector<std::string> entries;
    std::vector<bool> ofDeleted;
    for (int n = 1; n <= kUsers; ++n) {
        UserRecord u{};
        u.RealName.assign("User " + std::to_string(n));
        u.RecordNumber = static_cast<int16_t>(n % 10 == 1 ? 0 : n);
        userFile.append(reinterpret_cast<const char*>(&u), sizeof u);
        for (bool voice : {false, true}) {
            entries.push_back(Entry("404-555-" + std::to_string(1000 + n), voice, u, n));
            ofDeleted.push_back(u.RecordNumber == 0);
        }
    }
    WriteWholeFile(board.DataDir() / "USER.LST", userFile);
    WriteList(entries);
    const std::vector<std::string> old = DosLines(board.ReadDoorFile("VRDXTRSH.FON"));
    const std::size_t header = old.size() - entries.size();

    // SPACE before the first record pauses before the second, with user 1's entries removed;
    // they reach the disk within a second while the run waits.
    auto door = board.StartDoor({"/M"}, " ");
    EXPECT_TRUE(support::WaitUntil([&] {
        return board.ReadDoorFile("VRDXTRSH.FON").find(entries[0]) == std::string::npos;
    })) << board.ReadDoorFile("VRDXTRSH.FON");
    // On to record 13, past deleted user 11, and paused again.
    door->Write(std::string(10, 'X'));
    ASSERT_TRUE(door->WaitForOutput("User 12 ", 30s)) << door->Output();
    door->Signal(SIGKILL);
    door->Wait(30s);

    const std::string text = board.ReadDoorFile("VRDXTRSH.FON");
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::string> now = DosLines(text);
    std::size_t at = 0;
    std::set<std::string> missing;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (at < now.size() && now[at] == old[i]) {
            ++at;
            continue;
        }
        ASSERT_GE(i, header) << "a header line is gone";
        EXPECT_TRUE(ofDeleted[i - header]) << "removed but not a deleted user's: " << old[i];
        missing.insert(old[i]);
    }
    EXPECT_EQ(at, now.size()) << "a line that was not in the old list: " << now[at];
    EXPECT_TRUE(missing.count(entries[0]) && missing.count(entries[1]));  // written out
    EXPECT_LE(missing.size(), 4u);  // user 11's, shown, at most besides
    const std::vector<std::string> log = DosLines(board.ReadDoorFile("VERDEX.LOG"));
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        if (log[i] != "The following line was removed from VRDXTRSH.FON") continue;
        EXPECT_TRUE(missing.count(log[i + 1])) << "logged but still there: " << log[i + 1];
    }
}

TEST_F(MaintenanceProgram, MissingUserFileEndsWithCode4) {
    WriteList({});
    fs::remove(board.DataDir() / "USER.LST");
    EXPECT_EQ(board.RunDoor({"/M"}).exitCode, 4);
}

}  // namespace
