#include "common/file_queries.h"

#include <gtest/gtest.h>

#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

TEST(FileExists, FindsFilesAndDirectoriesIgnoringCase) {
    ScratchDirectory dir;
    dir.Write("Door/Vrdx100.Dat", "");
    struct Case {
        const char* name;
        bool exists;
        uint16_t error;
    };
    const Case cases[] = {
        {"DOOR\\VRDX100.DAT", true, kDosOk},
        {"DOOR", true, kDosOk},  // a directory counts
        {"door\\", true, kDosOk},
        {"DOOR\\MISSING.DAT", false, kDosFileNotFound},
        {"NODIR\\VRDX100.DAT", false, kDosPathNotFound},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that leaves error unset fails the
        // comparison.
        uint16_t error = 99;
        EXPECT_EQ(FileExists(c.name, error), c.exists) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(ShareInstalled, AnswersWhatTheHostSettingsSay) {
    ScratchDirectory dir;
    EXPECT_TRUE(ShareInstalled());
    dir.Write("VRDXHOST.CFG", "SHARE=no\r\n");
    // Drops the settings already read, so that the next query takes in the file just written.
    ForgetHostConfig();
    EXPECT_FALSE(ShareInstalled());
}

}  // namespace
