// The demo board the demo and the black-box tests start from: its files, its users and the
// wiring of the door directory.
#include "tagbbs/demo_board.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/config_record.h"
#include "common/date_time.h"
#include "platform/dos/host_config.h"
#include "platform/dos/paths.h"
#include "run/exit_codes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "tagbbs/door_run.h"
#include "tagbbs/record_view.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

using support::ReadWholeFile;
// Builds a demo board in a temporary directory, reads its files back as raw bytes or record
// arrays, and checks them against the kDemo constants and DefaultConfig. The fixture runs
// InitDemoBoard before each of its tests, so every test may change its own board freely. The last
// two tests need no board: they check the texts made from single demo records and from the exit
// code table.
std::string ReadFile(const fs::path& path) {
    return ReadWholeFile(path);
}

template <typename Record>
std::vector<Record> ReadRecords(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    // The division drops an incomplete record at the end: a file of two and a half records gives
    // 2. An empty file gives no records, so callers check the size before they index.
    std::vector<Record> records(bytes.size() / sizeof(Record));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(Record));
    return records;
}

class DemoBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test reads a half-built
        // board.
        ASSERT_TRUE(InitDemoBoard(root_.string(), "rfc2217://127.0.0.1:4242", error)) << error;
    }
    fs::path Door() const { return root_ / kBoardDoorDir; }
    fs::path Data() const { return root_ / kBoardDataDir; }
    // Must stay declared before root_, which is initialised from its path; its destructor removes
    // the whole board.
    const support::TempDir dir_{"tagbbs-test"};
    const fs::path root_ = dir_.Path();
};

TEST_F(DemoBoardTest, UsersCoverEveryCaseOfTheStartUp) {
    const auto users = ReadRecords<UserRecord>(Data() / "USER.LST");
    ASSERT_EQ(users.size(), static_cast<std::size_t>(kDemoUserCount));
    // The level is read from the template user and then serves as the yardstick for the others:
    // new users share it, the validated one differs and the SysOp lies above it.
    const uint8_t newLevel = users[kDemoTemplate].SL;
    EXPECT_EQ(newLevel, kDemoNewUserLevel);
    EXPECT_EQ(users[kDemoNewAdult].SL, newLevel);
    EXPECT_GE(AgeFromBirthDate(users[kDemoNewAdult].BirthDate), 21);
    EXPECT_EQ(users[kDemoNewChild].SL, newLevel);
    EXPECT_EQ(AgeFromBirthDate(users[kDemoNewChild].BirthDate), 12);
    EXPECT_NE(users[kDemoValidated].SL, newLevel);
    // A deleted user is marked by record number 0, while a live one carries its own index in the
    // file.
    EXPECT_EQ(int{users[kDemoDeleted].RecordNumber}, 0);
    EXPECT_EQ(int{users[kDemoNewAdult].RecordNumber}, kDemoNewAdult);
    EXPECT_GT(users[kDemoSysOp].SL, newLevel);
    for (const UserRecord& u : users) EXPECT_FALSE(u.RealName.empty());
}

TEST_F(DemoBoardTest, StatusNamesTheDataDirectoriesAsDosNamesOnDriveC) {
    const auto status = ReadRecords<StatusRecord>(root_ / kBoardBbsDir / "STATUS.DAT");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].DataDirPrimary.str(), kPrimaryDataDos);
    EXPECT_EQ(int{status[0].SysOpUserNumber}, kDemoSysOp);
    EXPECT_FALSE(status[0].BbsName.empty());

    HostConfig host = HostConfig::Parse(ReadFile(Door() / "VRDXHOST.CFG"));
    // The DOS names in STATUS.DAT lie on drive C, so C has to lead to this board's root for them
    // to be found.
    EXPECT_EQ(host.DriveDirectory('C'), root_.string());
    EXPECT_EQ(host.ComDevice(1), "rfc2217://127.0.0.1:4242");

    const auto keys = ReadRecords<ValidationRecord>(Data() / "VALIDATE.DAT");
    const ConfigRecord config = DefaultConfig();
    const auto hasKey = [&](uint8_t key) {
        for (const auto& v : keys)
            if (v.Key == key) return true;
        return false;
    };
    // The default configuration names a validation key, which must exist in the board's own
    // VALIDATE.DAT.
    EXPECT_TRUE(hasKey(config.AdultKey));
    // Compares the whole record byte for byte, so a change to any field's default or to the layout
    // shows up here.
    EXPECT_EQ(ReadFile(Door() / "VRDX100.DAT"),
              std::string(reinterpret_cast<const char*>(&config), sizeof config));
}

TEST_F(DemoBoardTest, ScreensUseTextCodesAndColourInBothFlavours) {
    const ConfigRecord config = DefaultConfig();
    for (const auto* screen :
         {&config.OpeningScreen, &config.PreValidateScreen, &config.PostValidateScreen,
          &config.AlreadyValidScreen, &config.NotLocalScreen, &config.NuisanceScreen,
          &config.PreDownloadScreen}) {
        // The configuration holds names without an extension; each one needs both a .MSG and a
        // .CLR file, and only the second may hold ANSI escape sequences.
        const std::string name = screen->str();
        const std::string plain = ReadFile(Door() / (name + ".MSG"));
        const std::string colour = ReadFile(Door() / (name + ".CLR"));
        EXPECT_FALSE(plain.empty()) << name;
        EXPECT_THAT(plain, Not(HasSubstr("\x1b["))) << name;
        EXPECT_THAT(colour, HasSubstr("\x1b[")) << name;
        EXPECT_THAT(plain, HasSubstr("\r\n")) << name;
    }
    const std::string opening = ReadFile(Door() / "VRDXOPEN.CLR");
    // The second literal is split because a hex escape takes in every hex digit after it: "\x13B"
    // would be read as one escape, not as the code followed by B. "\x15R" needs no split, as R is
    // no hex digit.
    for (const char* code : {"\x15R",
                             "\x13"
                             "B",
                             "\x0C"})
        EXPECT_THAT(opening, HasSubstr(code));
    EXPECT_THAT(ReadFile(Door() / "PRE-DOWN.MSG"), HasSubstr("\x10"));
    for (const char* tpl : {"VALDUSER.TPL", "NOTLOCAL.TPL", "LD_ALERT.TPL", "VRDXTRSH.TPL"})
        EXPECT_THAT(ReadFile(Door() / tpl), HasSubstr("\x14V")) << tpl;
}

TEST_F(DemoBoardTest, InitAgainReplacesTheFilesAndKeepsOthers) {
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // InitDemoBoard runs again.
    std::ofstream(Door() / "VERDEX.LOG") << "kept";
    std::ofstream(Data() / "USER.LST") << "garbage";
    std::string error;
    ASSERT_TRUE(InitDemoBoard(root_.string(), "", error)) << error;
    EXPECT_EQ(ReadFile(Door() / "VERDEX.LOG"), "kept");
    EXPECT_EQ(ReadRecords<UserRecord>(Data() / "USER.LST").size(),
              static_cast<std::size_t>(kDemoUserCount));
    // The newline ties the match to the start of a line, so COM1= further along a line does not
    // count.
    EXPECT_THAT(ReadFile(Door() / "VRDXHOST.CFG"), Not(HasSubstr("\nCOM1=")));
}

TEST(DescribeUser, ShowsStateAndHidesThePassword) {
    const UserRecord adult = DemoUserRecord(kDemoNewAdult);
    const std::string text = DescribeUser(adult, kDemoNewAdult, kDemoNewUserLevel);
    EXPECT_THAT(text, HasSubstr("MARTIN KELLER"));
    EXPECT_THAT(text, HasSubstr("not yet validated"));
    // Works only while the demo user has a password, since every text contains the empty string.
    EXPECT_THAT(text, Not(HasSubstr(adult.Password.str())));
    EXPECT_THAT(DescribeUser(DemoUserRecord(kDemoDeleted), kDemoDeleted, kDemoNewUserLevel),
                HasSubstr("(deleted)"));
    // The colon tells the two states apart: "not yet validated" also ends in "validated", but has
    // no colon right before it.
    EXPECT_THAT(DescribeUser(DemoUserRecord(kDemoValidated), kDemoValidated, kDemoNewUserLevel),
                HasSubstr(": validated"));
}

TEST(ExitCodeMeaning, EveryCodeSaysWhatTheTableSays) {
    for (const ExitCodeInfo& row : kExitCodeTable)
        EXPECT_EQ(ExitCodeMeaning(row.code), row.meaning);
    // These two expected texts are written out here instead of being taken from the table, so they
    // also pin the wording.
    EXPECT_EQ(ExitCodeMeaning(127), "the door could not be started");
    EXPECT_EQ(ExitCodeMeaning(10), "not a code of the door");
}

}  // namespace
