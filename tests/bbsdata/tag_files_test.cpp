#include "bbsdata/tag_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/testing/hooks.h"
#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// A board on drive C: (mapped to a scratch directory) whose data directories are spelt in
// upper case in STATUS.DAT and in mixed case on disk, as a board copied from DOS would be.
class TagFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostConfig host;
        host.SetDriveDirectory('C', dir.Path());
        UseHostConfig(host);
        dir.MakeDirectory("Primary");
        dir.MakeDirectory("fallback");
        status.DataDirPrimary = "C:\\PRIMARY\\";
        status.DataDirFallback = "C:\\FALLBACK\\";
        config.BbsPath = "C:\\BBS";
    }

    // The fill byte marks which record a byte came from. assign_keep leaves the bytes behind the
    // name at that fill, and the cast to void* tells the compiler that overwriting the object
    // bytewise is intended.
    static UserRecord User(const char* name, uint8_t fill) {
        UserRecord u;
        std::memset(static_cast<void*>(&u), fill, sizeof u);
        u.UserName.assign_keep(name);
        return u;
    }

    ScratchDirectory dir;
    StatusRecord status{};
    ConfigRecord config{};
};

TEST_F(TagFilesTest, LocatesEachFileInThePrimaryDirectoryUnderAnyCase) {
    dir.Write("Primary/user.LST", "");
    dir.Write("Primary/Validate.DAT", "");
    dir.Write("Primary/mboards.dat", "");
    dir.Write("Primary/ShortMsg.Dat", "");
    struct Case {
        TagFile file;
        const char* name;
        const char* native;
    };
    // The expected names carry the spelling LocateTagFile uses, not the one on disk. The
    // short-message name has a doubled backslash because the directory already ends in one, and
    // ResolvePath must still lead to the file.
    const Case cases[] = {
        {TagFile::User, "C:\\PRIMARY\\User.lst", "Primary/user.LST"},
        {TagFile::Validation, "C:\\PRIMARY\\Validate.dat", "Primary/Validate.DAT"},
        {TagFile::MessageAreas, "C:\\PRIMARY\\Mboards.Dat", "Primary/mboards.dat"},
        {TagFile::ShortMessages, "C:\\PRIMARY\\\\SHORTMSG.DAT", "Primary/ShortMsg.Dat"},
    };
    for (const auto& c : cases) {
        const std::string name = LocateTagFile(status, c.file);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ResolvePath(name), dir.Native(c.native)) << c.name;
    }
}

TEST_F(TagFilesTest, FallsBackUntestedExceptForTheMessageAreas) {
    // Nothing in either directory: the fallback names are still given (the open then fails),
    // but a message-area file in neither directory means there is no e-mail area.
    EXPECT_EQ(LocateTagFile(status, TagFile::User), "C:\\FALLBACK\\USER.LST");
    // The spelling depends on the directory as well: Validate.dat in the primary one, Validate.Dat
    // in the fallback.
    EXPECT_EQ(LocateTagFile(status, TagFile::Validation), "C:\\FALLBACK\\Validate.Dat");
    EXPECT_EQ(LocateTagFile(status, TagFile::ShortMessages), "C:\\FALLBACK\\\\SHORTMSG.DAT");
    EXPECT_EQ(LocateTagFile(status, TagFile::MessageAreas), "");
    dir.Write("fallback/MBOARDS.DAT", "");
    EXPECT_EQ(LocateTagFile(status, TagFile::MessageAreas), "C:\\FALLBACK\\Mboards.Dat");
}

TEST_F(TagFilesTest, StatusFileLiesUnderTheBoardPath) {
    // BbsPath has no trailing backslash, unlike the two data directories, so the separator has to
    // be added here.
    EXPECT_EQ(StatusFileName(config), "C:\\BBS\\STATUS.DAT");
}

TEST_F(TagFilesTest, LoadStatusReadsTheWholeRecord) {
    StatusRecord stored{};
    stored.BbsName = "Night Owl";
    stored.SysOpUserNumber = 7;
    // With a nonzero value here, a read that stops one byte early fails the comparison below.
    stored.unused3629[2623] = 0x5A;  // the last byte of the record
    dir.WriteRecords("bbs/status.dat", &stored, 1);
    StatusRecord loaded{};
    EXPECT_EQ(RunProgram([&] { LoadStatus(config, loaded, kOpenDenyNone); }), 0);
    EXPECT_EQ(0, std::memcmp(&loaded, &stored, sizeof stored));
}

TEST_F(TagFilesTest, LoadStatusEndsWithCodeThreeOnAnyFailure) {
    StatusRecord loaded{};
    loaded.BbsName = "The wonderful world of TAG ! ! !";
    EXPECT_EQ(RunProgram([&] { LoadStatus(config, loaded, kOpenCompatible); }), 3);  // missing

    // One byte less than a record lets the open succeed and the read come up short. If the partial
    // data went into the caller's record, the preset name would turn into x's.
    dir.Write("BBS/STATUS.DAT", std::string(sizeof(StatusRecord) - 1, 'x'));  // short
    EXPECT_EQ(RunProgram([&] { LoadStatus(config, loaded, kOpenCompatible); }), 3);
    EXPECT_EQ(loaded.BbsName.str(), "The wonderful world of TAG ! ! !");  // presets kept

    // The short file has to go first, since a directory cannot be made under a name that is taken.
    std::filesystem::remove(dir.Native("BBS/STATUS.DAT"));
    dir.MakeDirectory("BBS/STATUS.DAT");  // exists, but cannot be opened as a file
    EXPECT_EQ(RunProgram([&] { LoadStatus(config, loaded, kOpenCompatible); }), 3);
}

// Record numbers count from 0, so number 1 is the second record, THE SYSOP. Comparing the whole
// buffer shows that the full record is handed back along with the name.
TEST_F(TagFilesTest, ReadUserNameReadsTheNumberedRecord) {
    const UserRecord users[] = {User("NEW USER", 0), User("THE SYSOP", 1), User("ANN LEE", 2)};
    dir.WriteRecords("Primary/USER.LST", users, 3);
    UserRecord buffer{};
    std::string name;
    EXPECT_EQ(RunProgram([&] { name = ReadUserName(status, 1, buffer, kOpenDenyNone); }), 0);
    EXPECT_EQ(name, "THE SYSOP");
    EXPECT_EQ(0, std::memcmp(&buffer, &users[1], sizeof buffer));
}

TEST_F(TagFilesTest, ReadUserNameFailures) {
    UserRecord buffer{};
    // No user file: the open fails.
    EXPECT_EQ(RunProgram([&] { ReadUserName(status, 1, buffer, kOpenCompatible); }), 4);
    // A record behind the end: the read fails and takes the run-time error path.
    const UserRecord users[] = {User("NEW USER", 0)};
    // Only the fallback directory holds a user file now, so the open succeeds there. With one
    // record in it, number 5 lies past the end.
    dir.WriteRecords("fallback/USER.LST", users, 1);
    EXPECT_EQ(RunProgram([&] { ReadUserName(status, 5, buffer, kOpenCompatible); }), kIoReadError);
}

// The record is read again when it is written: what another node changed in it since the
// door read it stays, only the door's own changes are made, and no other record is touched.
TEST_F(TagFilesTest, UpdateCallerRecordChangesOnlyWhatTheDoorChanges) {
    std::vector<UserRecord> users = {User("NEW USER", 0x11), User("ANN LEE", 0x22),
                                     User("BOB", 0x33)};
    users[1].Location.assign_keep("SAVANNAH, GA");  // another node's edit since the door read it
    dir.WriteRecords("Primary/User.Lst", users.data(), users.size());
    const std::string before = dir.Read("Primary/User.Lst");

    UserRecord written{};
    EXPECT_EQ(UpdateCallerRecord(
                  status, 1, kOpenDenyNone,
                  [](UserRecord& u) {
                      u.SL = 50;
                      u.DataPhone.assign_keep("555-1212");  // shorter than what it lies over
                  },
                  written),
              kDosOk);

    UserRecord expected = users[1];
    expected.SL = 50;
    expected.DataPhone.assign_keep("555-1212");
    std::string file = before;
    std::memcpy(file.data() + sizeof(UserRecord), &expected, sizeof expected);
    const std::string after = dir.Read("Primary/User.Lst");
    EXPECT_EQ(after, file);
    EXPECT_EQ(std::memcmp(&written, &expected, sizeof expected), 0);
    EXPECT_EQ(written.Location.str(), "SAVANNAH, GA");
    // The bytes behind the new phone number's length are still those of the file.
    EXPECT_EQ(after[sizeof(UserRecord) + 243 + 1 + 8], 0x22);
}

// While the change is made, the record's bytes are locked against another node, and only they.
TEST_F(TagFilesTest, UpdateCallerRecordHoldsALockOnTheRecordFromReadToWrite) {
    std::vector<UserRecord> users = {User("NEW USER", 0x11), User("ANN LEE", 0x22),
                                     User("BOB", 0x33)};
    dir.WriteRecords("Primary/User.Lst", users.data(), users.size());
    const int other =
        open((std::filesystem::path(dir.Path()) / "Primary/User.Lst").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    auto lockedBy = [&](int64_t record) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = static_cast<off_t>(record * sizeof(UserRecord));
        probe.l_len = sizeof(UserRecord);
        EXPECT_EQ(fcntl(other, F_OFD_GETLK, &probe), 0);
        return probe.l_type != F_UNLCK;
    };
    bool duringChange[3] = {};
    UserRecord written{};
    EXPECT_EQ(UpdateCallerRecord(
                  status, 1, kOpenDenyNone,
                  [&](UserRecord& u) {
                      for (int n = 0; n < 3; ++n) duringChange[n] = lockedBy(n);
                      u.SL = 50;
                  },
                  written),
              kDosOk);
    EXPECT_FALSE(duringChange[0]);
    EXPECT_TRUE(duringChange[1]);
    EXPECT_FALSE(duringChange[2]);
    EXPECT_FALSE(lockedBy(1));  // let go once written
    close(other);
}

TEST_F(TagFilesTest, UpdateCallerRecordReportsAMissingFileOrRecord) {
    UserRecord written{};
    EXPECT_EQ(UpdateCallerRecord(
                  status, 1, kOpenCompatible, [](UserRecord&) {}, written),
              kDosFileNotFound);
    const UserRecord users[] = {User("NEW USER", 0)};
    dir.WriteRecords("Primary/User.Lst", users, 1);
    EXPECT_NE(UpdateCallerRecord(
                  status, 4, kOpenCompatible, [](UserRecord&) {}, written),
              kDosOk);
    EXPECT_EQ(dir.Read("Primary/User.Lst").size(), sizeof(UserRecord));  // nothing written
}

TEST_F(TagFilesTest, FindValidationKeyUpperCasesOnlyTheWantedKey) {
    ValidationRecord records[3] = {};
    records[0].Key = 'a';
    records[0].SL = 10;
    records[1].Key = 'B';
    records[1].SL = 20;
    records[2].Key = 'A';
    records[2].SL = 30;
    dir.WriteRecords("Primary/VALIDATE.DAT", records, 3);

    ValidationRecord found{};
    bool answer = false;
    // The wanted 'b' becomes 'B' and matches the second record, whose SL is 20.
    EXPECT_EQ(RunProgram([&] { answer = FindValidationKey(status, 'b', found, 0x42); }), 0);
    EXPECT_TRUE(answer);
    EXPECT_EQ(found.SL, 20);
    // 'a' is looked for as 'A': the lower-case record is passed over.
    EXPECT_EQ(RunProgram([&] { answer = FindValidationKey(status, 'a', found, 0x42); }), 0);
    EXPECT_TRUE(answer);
    EXPECT_EQ(found.SL, 30);

    ValidationRecord untouched{};
    // The 99 is a marker: a key that is not found returns false, leaves the output record alone
    // and does not end the program.
    untouched.SL = 99;
    EXPECT_EQ(RunProgram([&] { answer = FindValidationKey(status, 'z', untouched, 0x42); }), 0);
    EXPECT_FALSE(answer);
    EXPECT_EQ(untouched.SL, 99);
}

TEST_F(TagFilesTest, FindValidationKeyWithoutAFileEndsWithCodeFive) {
    ValidationRecord found{};
    // Unlike a missing key, a missing file ends the program.
    EXPECT_EQ(RunProgram([&] { FindValidationKey(status, 'A', found, 0x42); }), 5);
}

TEST_F(TagFilesTest, FindMailDirectoryTakesTheFirstQualifyingArea) {
    MailBoardRecord areas[4] = {};
    areas[0].Byte65 = 1;  // only one of the two bytes
    areas[0].Directory = "C:\\WRONG\\";
    areas[1].Byte65 = 1;
    areas[1].Byte66 = 1;
    areas[1].Directory = "C:\\BBS\\EMAIL\\";
    // This area qualifies too and differs only in its directory, so the result shows that the
    // first match in file order wins.
    areas[2] = areas[1];
    areas[2].Directory = "C:\\BBS\\SECOND\\";
    dir.WriteRecords("fallback/mboards.dat", areas, 3);
    std::string found;
    EXPECT_EQ(RunProgram([&] { found = FindMailDirectory(status, 0x42); }), 0);
    EXPECT_EQ(found, "C:\\BBS\\EMAIL\\");

    areas[0].Byte66 = 1;
    // Area 0 now has both bytes set and qualifies. Its 90-character directory comes back as 79
    // characters.
    areas[0].Directory = std::string(90, 'D');
    dir.WriteRecords("Primary/MBOARDS.DAT", areas, 1);  // the primary one is preferred
    EXPECT_EQ(RunProgram([&] { found = FindMailDirectory(status, 0x42); }), 0);
    EXPECT_EQ(found, std::string(79, 'D'));
}

TEST_F(TagFilesTest, FindMailDirectoryIsEmptyWithoutAnEmailArea) {
    // The preset "x" proves that the empty result comes from the call and is not left over.
    std::string found = "x";
    EXPECT_EQ(RunProgram([&] { found = FindMailDirectory(status, 0x42); }), 0);
    EXPECT_EQ(found, "");  // no file in either directory
    MailBoardRecord area{};
    // Byte66 alone does not qualify an area, just as Byte65 alone does not in the test above.
    area.Byte66 = 1;
    dir.WriteRecords("fallback/MBOARDS.DAT", &area, 1);
    found = "x";
    EXPECT_EQ(RunProgram([&] { found = FindMailDirectory(status, 0x42); }), 0);
    EXPECT_EQ(found, "");
}

TEST_F(TagFilesTest, AppendShortMessageAddsOneRecordCutTo160) {
    ShortMessageRecord old{};
    old.Text = "earlier notice";
    old.UserNumber = 3;
    // A record already in the file lets the test tell appending from overwriting.
    dir.WriteRecords("Primary/SHORTMSG.DAT", &old, 1);
    const std::string text(200, 'n');
    bool ok = false;
    EXPECT_EQ(RunProgram([&] { ok = AppendShortMessage(status, 12, text, 0x42); }), 0);
    EXPECT_TRUE(ok);

    const std::string bytes = dir.Read("Primary/SHORTMSG.DAT");
    ASSERT_EQ(bytes.size(), 2 * sizeof(ShortMessageRecord));
    EXPECT_EQ(0, std::memcmp(bytes.data(), &old, sizeof old));
    ShortMessageRecord added;
    // Copying the bytes into a real record avoids reading it through a pointer into the string,
    // which need not be aligned for it.
    std::memcpy(&added, bytes.data() + sizeof(ShortMessageRecord), sizeof added);
    EXPECT_EQ(added.Text.str(), std::string(160, 'n'));
    EXPECT_EQ(int{added.UserNumber}, 12);  // a copy: the packed field is not aligned
}

TEST_F(TagFilesTest, AppendShortMessageNeverCreatesTheFile) {
    // Starting from true makes the false below the function's own answer. A missing file is
    // reported that way, with exit code 0.
    bool ok = true;
    EXPECT_EQ(RunProgram([&] { ok = AppendShortMessage(status, 12, "hello", 0x42); }), 0);
    EXPECT_FALSE(ok);
    // The fallback is the place to look, since that is the name LocateTagFile gives when the
    // primary directory has no such file.
    EXPECT_FALSE(dir.Exists("fallback/SHORTMSG.DAT"));
}

}  // namespace
