#include "common/config_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/pc/console.h"
#include "platform/testing/hooks.h"
#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// The defaults laid out by hand from the record's offset table, independent of the struct.
std::string DefaultsFromTable() {
    // The image starts as zeros, so the helpers write only what differs and unused text bytes stay
    // 0.
    std::string b(599, '\0');
    // A text field is a length byte followed by its characters: "C:\\BBS" puts 6 at offset 0 and
    // the text at 1 to 6. The next field starts at 41, which leaves room for 40 characters.
    auto text = [&](std::size_t at, const char* s) {
        b[at] = static_cast<char>(std::strlen(s));
        std::memcpy(b.data() + at + 1, s, std::strlen(s));
    };
    auto byte = [&](std::size_t at, int v) { b[at] = static_cast<char>(v); };
    text(0, "C:\\BBS");
    text(41, "Verdex Validation Attempt");
    text(114, "^-~~~~~");
    byte(145, 10);
    text(146, "ATH1^M");
    text(177, "^-~~~~^+~~~~");
    text(208, "ATM1X4V1&C1&D2S0=0H0^M");
    text(287, "ATDT");
    byte(318, 2);  // int16, little-endian
    byte(319, 0);
    byte(320, 60);
    byte(321, 0);
    byte(322, '~');
    byte(323, 13);
    byte(324, 13);
    byte(325, 5);
    byte(326, 1);
    byte(327, 3);
    byte(328, 1);
    byte(329, 1);
    byte(330, 1);
    byte(331, 0);
    byte(332, 1);
    byte(333, 0x02);
    byte(334, 0);
    byte(335, 0);
    byte(336, 2);
    text(337, "NUISANCE");
    byte(346, 0);
    byte(347, 1);
    text(348, "VRDXOPEN");
    text(357, "OKAY2VAL");
    text(366, "AFTERVAL");
    text(375, "TRASHFON");
    text(384, "NOTLOCAL");
    byte(393, 0);
    byte(394, 0);
    byte(395, 0x02);
    text(396, "PRE-DOWN");
    text(405, "BBSRULES.TXT");
    text(484, "VERDEX.LOG");
    byte(563, 3);
    text(564, "VRDXTRSH.FON");
    return b;
}

TEST(ConfigRecord, DefaultsMatchTheFileLayoutByteForByte) {
    const ConfigRecord c = DefaultConfig();
    // The struct is viewed as raw bytes, so any padding the compiler added would shift the later
    // fields or change the size.
    const std::string bytes(reinterpret_cast<const char*>(&c), sizeof c);
    const std::string expected = DefaultsFromTable();
    // The size must match before the loop, which uses the same index for both strings.
    ASSERT_EQ(bytes.size(), 599u);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(bytes[i])),
                  static_cast<int>(static_cast<uint8_t>(expected[i])))
            << "offset " << i;
}

class LoadConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConsole();
        SetTranscriptCapture(&screen);
    }
    // The capture points at a member of this fixture, so it is detached before that member is
    // destroyed.
    void TearDown() override { SetTranscriptCapture(nullptr); }
    int Load() {
        // LoadConfig can end the program, so it runs inside RunProgram, which turns that into a
        // return value.
        return RunProgram([&] { LoadConfig(config, timeout, kDefaultMode); });
    }
    static constexpr uint8_t kDefaultMode = 0x42;
    ScratchDirectory dir;
    ConfigRecord config{};
    uint16_t timeout = 0;
    std::string screen;
};

TEST_F(LoadConfigTest, ReadsTheRecordAndDerivesTheTimeout) {
    ConfigRecord stored = DefaultConfig();
    stored.TimeoutMinutes = 7;
    stored.DialAttempts = 200;  // out of range, and still taken as stored
    // The name is in lower case here and in upper case elsewhere; the loader has to find both.
    dir.WriteRecords("vrdx100.dat", &stored, 1);
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(0, std::memcmp(&config, &stored, sizeof stored));
    // The timeout is in seconds: 7 * 60 = 420.
    EXPECT_EQ(timeout, 420);
    EXPECT_EQ(screen, "");
}

TEST_F(LoadConfigTest, MissingOrUnopenableFileEndsWithCodeTwo) {
    // 99 is a marker that shows whether LoadConfig wrote a result.
    uint16_t dosError = 99;
    const auto load = [&] {
        return RunProgram([&] { LoadConfig(config, timeout, kDefaultMode, &dosError); });
    };
    EXPECT_EQ(load(), kConfigFileFailed);
    EXPECT_EQ(dosError, kDosFileNotFound);  // the existence test's result is kept
    // A directory of that name passes the existence test but cannot be opened as a file, so the
    // exit code is the same while the stored result becomes kDosOk.
    dir.MakeDirectory("VRDX100.DAT");
    EXPECT_EQ(load(), kConfigFileFailed);
    EXPECT_EQ(dosError, kDosOk);
}

TEST_F(LoadConfigTest, AShortFileIsReportedAndTheRunGoesOn) {
    ConfigRecord stored = DefaultConfig();
    stored.TimeoutMinutes = 4;
    // One byte short of the 599, so only the last byte of the record is not read.
    dir.Write("VRDX100.DAT", std::string(reinterpret_cast<const char*>(&stored), 598));
    // This is the byte the file lacks; its value must survive the short read.
    config.reserved[3] = 0x77;
    EXPECT_EQ(Load(), 0);
    EXPECT_NE(screen.find("Unable to Read VRdx100.dat"), std::string::npos) << screen;
    EXPECT_EQ(config.BbsPath.str(), "C:\\BBS");  // what was read is kept
    EXPECT_EQ(config.reserved[3], 0x77);
    EXPECT_EQ(timeout, 240);
}

TEST_F(LoadConfigTest, ReadsFromTheStartDirectoryNotTheCurrentOne) {
    ConfigRecord stored = DefaultConfig();
    dir.WriteRecords("VRDX100.DAT", &stored, 1);
    dir.MakeDirectory("elsewhere");
    std::filesystem::current_path(dir.Native("elsewhere"));
    EXPECT_EQ(Load(), 0);
    // The record started zeroed, so the 3 was put there by LoadConfig.
    EXPECT_EQ(config.TimeoutMinutes, 3);
}

}  // namespace
