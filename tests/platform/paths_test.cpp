/*
 * Checks how DOS names resolve to native paths, how paths are joined, what counts as the start
 * directory and how wildcard patterns match. The resolver cases share a fixture that builds a
 * scratch tree and maps it as drive C: before each case, so expected results are given relative to
 * that tree. Two cases also change the process's current directory, because relative names and a
 * newly captured start directory depend on it.
 */
#include "platform/dos/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/host_config.h"
#include "platform/testing/hooks.h"
#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// A mixed-case tree on drive C:, as a board copied from DOS leaves it.
class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("Bbs/Data/User.Lst", "u");
        dir.Write("Bbs/Data/readme.txt", "lower");
        // Three names differing only in case let the cases tell an exact match from a
        // case-insensitive one.
        dir.Write("Bbs/Data/README.TXT", "upper");
        dir.Write("Bbs/Data/ReadMe.Txt", "mixed");
        dir.MakeDirectory("Bbs/Msgs");
        HostConfig host;
        host.SetDriveDirectory('C', dir.Path());
        UseHostConfig(host);
    }
    ScratchDirectory dir;
};

TEST_F(ResolverTest, MatchesEachComponentIgnoringCase) {
    struct Case {
        const char* dos;
        const char* native;  // under the scratch directory
    };
    // README.txt has no exact match among the three spellings. Upper case sorts before lower case
    // in bytes, so README.TXT comes ahead of ReadMe.Txt and readme.txt and is chosen.
    const Case cases[] = {
        {"C:\\BBS\\DATA\\USER.LST", "Bbs/Data/User.Lst"},
        {"c:\\bbs\\data\\user.lst", "Bbs/Data/User.Lst"},
        {"C:BBS\\DATA\\USER.LST", "Bbs/Data/User.Lst"},
        {"C:\\BBS\\\\DATA\\\\USER.LST", "Bbs/Data/User.Lst"},  // doubled separators read as one
        {"C:\\BBS\\MSGS\\", "Bbs/Msgs/"},
        // An exact spelling wins; otherwise the first match in byte order.
        {"C:\\BBS\\DATA\\readme.txt", "Bbs/Data/readme.txt"},
        {"C:\\BBS\\DATA\\README.txt", "Bbs/Data/README.TXT"},
        // From the first missing component on, the name stays as written.
        {"C:\\BBS\\NEW\\Data\\FILE.TXT", "Bbs/NEW/Data/FILE.TXT"},
        {"C:\\BBS\\DATA\\NEW.DAT", "Bbs/Data/NEW.DAT"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolvePath(c.dos), dir.Native(c.native)) << c.dos;
}

TEST_F(ResolverTest, RelativeAndNativeNames) {
    // Relative names are matched against the current directory, yet the result stays relative:
    // DATA\USER.LST gives Data/User.Lst, with no scratch path in front.
    std::filesystem::current_path(dir.Native("Bbs"));
    EXPECT_EQ(ResolvePath("DATA\\USER.LST"), "Data/User.Lst");
    EXPECT_EQ(ResolvePath("data/user.lst"), "Data/User.Lst");
    EXPECT_EQ(ResolvePath("MISSING.TXT"), "MISSING.TXT");
    EXPECT_EQ(ResolvePath(dir.Native("Bbs/Data/User.Lst")), dir.Native("Bbs/Data/User.Lst"));
    EXPECT_EQ(ResolvePath(dir.Path() + "/bbs/data/USER.LST"), dir.Native("Bbs/Data/User.Lst"));
}

TEST_F(ResolverTest, UnmappedDrivesStartAtTheRoot) {
    // The fixture maps only C:, so D: falls back to the native root. Resolving /tmp as well keeps
    // the comparison independent of how the host spells that directory.
    EXPECT_EQ(ResolvePath("D:\\TMP"), ResolvePath("/tmp"));
}

TEST(JoinPath, NeverDoublesTheSeparator) {
    EXPECT_EQ(JoinPath("/", "VRDX100.DAT"), "/VRDX100.DAT");
    EXPECT_EQ(JoinPath("/srv/door", "VRDX100.DAT"), "/srv/door/VRDX100.DAT");
    EXPECT_EQ(JoinPath("/srv/door/", "/x"), "/srv/door/x");
}

TEST(StartDirectory, IsTheCurrentDirectoryWithoutTrailingSeparator) {
    ScratchDirectory dir;
    EXPECT_EQ(StartDirectoryPath(), std::filesystem::canonical(dir.Path()).string());
    EXPECT_NE(StartDirectoryPath().back(), '/');
    // Moving to the root must not change the stored path until it is captured again. The root is
    // also the one path that keeps its separator.
    std::filesystem::current_path("/");
    EXPECT_NE(StartDirectoryPath(), "/");  // kept from program start
    CaptureStartDirectory();
    EXPECT_EQ(StartDirectoryPath(), "/");
}

TEST(WildcardMatch, DosPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star may match nothing, but a question mark needs one character, so VRDX?.DAT refuses
    // VRDX.DAT. The pattern *.* accepts README although it has no dot, while *.MSG still requires
    // one.
    const Case cases[] = {
        {"*.MSG", "7.msg", true},         {"*.MSG", "OPEN.MSG", true},
        {"*.MSG", "OPEN.MSGX", false},    {"*.MSG", "MSG", false},
        {"*.*", "README", true},          {"*.*", "a.b", true},
        {"VRDX?.DAT", "vrdx1.dat", true}, {"VRDX?.DAT", "VRDX.DAT", false},
        {"USER.LST", "user.lst", true},   {"A*B*C", "AxxBxxC", true},
        {"A*B*C", "AxxBxx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
