// The trashcan list's header and entry lines, their readers, and the door's append.
#include "trashcan/trashcan_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/run_fixture.h"

namespace {

// Pins the bytes of the trashcan list and checks that written lines can be read back. The header
// and entry tests compare the generated lines with literal text, then pass entry lines to the name
// and user number readers, which go by fixed columns. The append tests run AppendTrashcanEntries
// in a scratch directory and build the lines they expect with TrashcanHeader and
// TrashcanEntryLine, so they rely on the format tests for the layout itself.
const std::string kRule(67, '\xC4');
// The 4 trailing blanks belong to the line: 1 + 75 + 4 gives the 80 characters checked below.
const std::string kDashes = ";" + std::string(75, '-') + "    ";

TEST(TrashcanHeader, NineCommentLinesNamingTheCreator) {
    const auto door = TrashcanHeader(TrashcanCreator::Door);
    // Has to stop the test on a mismatch, because the checks below index door up to 8.
    ASSERT_EQ(door.size(), 9u);
    EXPECT_EQ(door[0], ";    \xDA" + kRule + "\xBF");
    EXPECT_EQ(door[1],
              ";    \xB3   TAG Compatible Trashcan.Fon Listing - Created by Verdex v1.01S  \xB3");
    EXPECT_EQ(door[2], ";    \xB3" + kRule + "\xB3");
    // Only the frame of this line is spelled out; the length table below holds it to 74
    // characters.
    EXPECT_EQ(door[3].substr(0, 6), ";    \xB3");
    EXPECT_EQ(door[3].back(), '\xB3');
    EXPECT_EQ(door[4], ";    \xC0" + kRule + "\xD9");
    EXPECT_EQ(door[5], ";");
    EXPECT_EQ(door[6], kDashes);
    EXPECT_EQ(door[7], ";Phone Number        Users Real Name                User#    Date    Time");
    EXPECT_EQ(door[8], kDashes);
    // A framed line is the semicolon, 4 blanks, a border character, 67 characters and a border
    // character: 1 + 4 + 1 + 67 + 1 = 74.
    const std::size_t lengths[] = {74, 74, 74, 74, 74, 1, 80, 73, 80};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(door[i].size(), lengths[i]) << "line " << i + 1;

    const auto builder = TrashcanHeader(TrashcanCreator::Builder);
    EXPECT_EQ(builder[1],
              ";    \xB3   TAG Compatible Trashcan.Fon Listing - Created by Verdex v1.00S  \xB3");
    for (std::size_t i = 0; i < 9; ++i) {
        // The title line carries the version, v1.01S for the door and v1.00S for the builder, so
        // it alone may differ.
        if (i == 1) continue;
        EXPECT_EQ(builder[i], door[i]) << "line " << i + 1;
    }
}

struct EntryCase {
    TrashcanEntry entry;
    const char* line;
};

TEST(TrashcanEntryLine, FixedColumnsPaddedNeverCut) {
    // The number is padded to 13 characters, the kind takes 8 with its semicolon, the name is
    // padded to 31 and the user number to 7. In the first case the name therefore starts at 21,
    // the user number at 52 and the date at 59.
    const EntryCase cases[] = {
        {{"404-555-1212", false, "John Q. Public", 7, "12/05/92", "14:07:09"},
         "404-555-1212 ;DATA   John Q. Public                 7      12/05/92 14:07:09"},
        {{"", true, "No Voice", 12, "12/05/92", "14:07:09"},
         "             ;VOICE  No Voice                       12     12/05/92 14:07:09"},
        // A long number and a 36-character name push the columns to the right.
        {{"1-404-555-1212", false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 31000, "01/05/100",
          "00:00:01"},
         "1-404-555-1212;DATA   ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678931000  01/05/100 00:00:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrashcanEntryLine(c.entry), c.line);
}

TEST(TrashcanEntryColumns, NameAndUserNumberAsTheReadersTakeThem) {
    const std::string line =
        TrashcanEntryLine({"404-555-1212", false, "John Q. Public", 7, "12/05/92", "14:07:09"});
    // Offset 52 is 13 + 8 + 31, the same place where User# stands in the header's column titles.
    EXPECT_EQ(line.substr(52, 5), "7    ");
    EXPECT_EQ(TrashcanEntryName(line), "John Q. Public");
    EXPECT_EQ(TrashcanEntryUserNumber(line), 7);
    EXPECT_FALSE(IsTrashcanComment(line));

    // A name of 36 characters pushes the number out of its columns: it no longer reads.
    const std::string pushed = TrashcanEntryLine(
        {"404-555-1212", false, "Bartholomew Maximilian Fitzgeralds", 7, "12/05/92", "14:07:09"});
    // The reader takes 30 characters from offset 21. This name has 34, so its last three letters
    // fill offsets 52 to 54 and the 7 lands at 55; the number columns then hold "lds7 ", which is
    // not a number.
    EXPECT_EQ(TrashcanEntryName(pushed), "Bartholomew Maximilian Fitzger");
    EXPECT_EQ(TrashcanEntryUserNumber(pushed), std::nullopt);

    for (const std::string& header : TrashcanHeader(TrashcanCreator::Door)) {
        EXPECT_TRUE(IsTrashcanComment(header));
        EXPECT_EQ(TrashcanEntryUserNumber(header), std::nullopt) << header;
    }
    // A line that ends before the name column gives an empty name instead of an out-of-range
    // error.
    EXPECT_EQ(TrashcanEntryName("short"), "");
}

// A run in a scratch start directory that the list is appended in.
class TrashcanAppendTest : public support::RunTest {
protected:
    std::filesystem::path File(const char* name) const { return Dir() / name; }
    static std::vector<std::string> ReadDosLines(const std::filesystem::path& path) {
        return support::DosLines(support::ReadWholeFile(path));
    }
    static void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
        support::WriteWholeFile(path, bytes);
    }
};

TEST_F(TrashcanAppendTest, MissingListIsCreatedWithTheDoorHeaderThenAppendedTo) {
    const TrashcanEntry first{"404-555-1212", false, "John Q. Public", 3, "01/05/93", "14:03:07"};
    const TrashcanEntry second{"404-555-9999", true, "John Q. Public", 3, "01/05/93", "14:03:07"};
    ASSERT_EQ(Run([&] { AppendTrashcanEntries("TRASHCAN.FON", {first}); }), 0);
    // The different case must still find the list made by the first call; a second file would lack
    // the first entry and carry a header of its own.
    ASSERT_EQ(Run([&] { AppendTrashcanEntries("trashcan.fon", {second}); }), 0);  // same file

    auto expected = TrashcanHeader(TrashcanCreator::Door);
    expected.push_back(TrashcanEntryLine(first));
    expected.push_back(TrashcanEntryLine(second));
    EXPECT_EQ(ReadDosLines(File("TRASHCAN.FON")), expected);
    // On a case-sensitive file system this shows that the lower-case name made no second file.
    EXPECT_FALSE(std::filesystem::exists(File("trashcan.fon")));
}

TEST_F(TrashcanAppendTest, AnExistingListIsNeverStartedAfresh) {
    // The old list has no header and ends in the DOS end-of-file byte 0x1A. The expected result is
    // just the old entry and the new one, with no header added and no stray byte between them.
    WriteFileBytes(File("TRASHCAN.FON"), "404-555-0000 ;DATA   Old Entry\r\n\x1a");
    const TrashcanEntry entry{"404-555-1212", false, "John Q. Public", 3, "01/05/93", "14:03:07"};
    ASSERT_EQ(Run([&] { AppendTrashcanEntries("TRASHCAN.FON", {entry}); }), 0);
    EXPECT_EQ(
        ReadDosLines(File("TRASHCAN.FON")),
        (std::vector<std::string>{"404-555-0000 ;DATA   Old Entry", TrashcanEntryLine(entry)}));

    // A list that is there but cannot be opened for appending ends the run.
    std::filesystem::create_directory(File("LOCKED.FON"));
    // A directory of that name exists but cannot be opened as a file, even by root, which a
    // read-only file would not ensure. The run must end with an exit code of 100 or more.
    EXPECT_GE(Run([&] { AppendTrashcanEntries("LOCKED.FON", {entry}); }), 100);
    EXPECT_TRUE(std::filesystem::is_directory(File("LOCKED.FON")));
}

}  // namespace
