/*
 * Checks the per-node host settings: COM port devices, drive directories and the share flag. Most
 * tests hand text straight to HostConfig::Parse and query the result; the last one goes through
 * Host(), which reads the file in the start directory. A key that is absent or malformed leaves
 * the earlier value or the default in place.
 */
#include "platform/dos/host_config.h"

#include <gtest/gtest.h>

#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// Default devices count from zero, so COM1 is ttyS0 and COM4 is ttyS3; COM5 has no default and
// gives an empty string.
TEST(HostConfig, Defaults) {
    HostConfig h;
    EXPECT_EQ(h.ComDevice(1), "/dev/ttyS0");
    EXPECT_EQ(h.ComDevice(4), "/dev/ttyS3");
    EXPECT_EQ(h.ComDevice(5), "");
    EXPECT_EQ(h.DriveDirectory('c'), "/");
    EXPECT_TRUE(h.Share());
}

// Line ends are mixed on purpose, and blanks around the equals sign or behind a value do not
// become part of it.
TEST(HostConfig, ParsesKeysIgnoringCaseAndSkipsComments) {
    std::vector<std::string> problems;
    HostConfig h = HostConfig::Parse(
        "; wiring of the node\r\n"
        "# another comment\n"
        "\n"
        "com2 = rfc2217://127.0.0.1:7000\n"
        "Drive.c=/srv/bbs\n"
        "DRIVE.D = /mnt/d \n"
        "share=No\n",
        &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(h.ComDevice(2), "rfc2217://127.0.0.1:7000");
    EXPECT_EQ(h.ComDevice(1), "/dev/ttyS0");
    EXPECT_EQ(h.DriveDirectory('C'), "/srv/bbs");
    EXPECT_EQ(h.DriveDirectory('d'), "/mnt/d");
    EXPECT_FALSE(h.Share());
}

TEST(HostConfig, ComDeviceOriginNamesTheLineThatSetIt) {
    HostConfig h = HostConfig::Parse("; wiring\n\ncom2 = rfc2217://127.0.0.1:7000\n");
    EXPECT_EQ(h.ComDeviceOrigin(2), "set in VRDXHOST.CFG line 3");
    EXPECT_EQ(h.ComDeviceOrigin(1), "the default; COM1= in VRDXHOST.CFG sets it");
    h.SetComDevice(1, "/dev/ttyUSB1");
    EXPECT_EQ(h.ComDeviceOrigin(1), "set for COM1");
}

TEST(HostConfig, MalformedLinesAreReportedWithTheirNumberAndIgnored) {
    std::vector<std::string> problems;
    HostConfig h = HostConfig::Parse(
        "COM1=/dev/ttyUSB0\n"
        "just words\n"
        "COM9=/dev/x\n"
        "SHARE=maybe\n"
        "COM1=\n",
        &problems);
    // Five lines give four problems, in file order; only the first line is valid.
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("line 2"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("line 3"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("line 4"), std::string::npos) << problems[2];
    EXPECT_NE(problems[3].find("line 5"), std::string::npos) << problems[3];
    EXPECT_EQ(h.ComDevice(1), "/dev/ttyUSB0");  // the empty value did not replace it
    EXPECT_TRUE(h.Share());
}

TEST(HostConfig, HostReadsTheFileInTheStartDirectory) {
    ScratchDirectory dir;
    EXPECT_TRUE(Host().Share());  // no file: defaults
    dir.Write("vrdxhost.cfg", "SHARE=no\r\nDRIVE.C=/srv\r\n");
    // Host() has already answered from the defaults above, so the kept settings must be dropped
    // before the new file is seen.
    ForgetHostConfig();
    EXPECT_FALSE(Host().Share());
    EXPECT_EQ(Host().DriveDirectory('C'), "/srv");
}

}  // namespace
