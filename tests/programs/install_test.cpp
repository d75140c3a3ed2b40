// The programs installed like any Linux program: the install rules put the six programs and
// their manual pages in place, each page renders without a warning, and the Debian package
// holds the same files and names what they need at run time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "programs/program_fixture.h"

using ::testing::HasSubstr;

namespace programs {
namespace {

// Each name does double duty: it is the file name under bin and, with ".1" added, the name of the
// manual page. Both tests below walk this list, so a program added here must bring a page and
// appear in the install tree and the package alike.
const std::vector<std::string> kPrograms = {"verdex",   "vrdxcfg", "fonbuild",
                                            "modemsim", "tagbbs",  "dsz"};

// A missing path makes stat fail and gives false. stat follows symbolic links, so a link to a
// regular file passes, while a directory does not, whatever its execute bits. Only the owner's bit
// counts.
bool Executable(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

RunResult RunTool(const std::vector<std::string>& argv, const fs::path& cwd,
                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
    Process p(argv, cwd, env);
    // With its input closed at once, a tool that asks a question reads end of file instead of
    // waiting for an answer.
    p.CloseInput();
    return p.Wait(120s);
}

// The code column of a table of exit codes: the README's rows "| 12 | ..." and the page's
// ".TP" entries ".B 12" (a range is written "100\-107" there).
std::set<std::string> ReadmeExitCodes() {
    const std::string readme = ReadWholeFile(fs::path(VERDEX_SOURCE_DIR) / "README.md");
    const std::size_t from = readme.find("## The door's exit codes");
    // The cut ends at the next second-level heading, or at the end of the text when none follows,
    // so numbers in other tables stay out. If the heading itself is gone, substr throws and the
    // test fails there.
    const std::string table = readme.substr(from, readme.find("\n## ", from + 1) - from);
    std::set<std::string> codes;
    const std::regex row(R"(\n\| ([0-9]+(-[0-9]+)?) \|)");
    for (std::sregex_iterator i(table.begin(), table.end(), row), end; i != end; ++i)
        codes.insert((*i)[1]);
    return codes;
}

std::set<std::string> PageExitCodes(const std::string& page) {
    const std::size_t from = page.find(".SH EXIT STATUS");
    const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
    std::set<std::string> codes;
    // The match takes in the newline after the .B line, and the next entry needs a newline of its
    // own before .TP. Each entry therefore needs text below its tag, or the following one is
    // skipped.
    const std::regex entry(R"(\n\.TP\n\.B ([0-9]+)(\\-([0-9]+))?\n)");
    // Ranges are rejoined with a plain hyphen to equal the README's form: "100\-107" gives groups
    // 100 and 107 and is stored as "100-107", while "12" leaves the second group unmatched and is
    // stored as it is.
    for (std::sregex_iterator i(section.begin(), section.end(), entry), end; i != end; ++i)
        codes.insert((*i)[2].matched ? (*i)[1].str() + "-" + (*i)[3].str() : (*i)[1].str());
    return codes;
}

TEST(Install, TheTreeHoldsTheProgramsAndAPageForEachThatManRenders) {
    TempDir scratch;
    const fs::path prefix = scratch.Path() / "prefix";
    RunResult r = RunTool(
        {VERDEX_CMAKE, "--install", VERDEX_BUILD_DIR, "--prefix", prefix.string()}, scratch.Path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(Executable(prefix / "bin" / program));
        const fs::path page = prefix / "share/man/man1" / (program + ".1.gz");
        ASSERT_TRUE(fs::exists(page));
        RunResult man = RunTool({"/usr/bin/man", "--warnings", "-l", page.string()}, scratch.Path(),
                                {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}});
        EXPECT_EQ(man.exitCode, 0) << man.err;
        EXPECT_EQ(man.err, "");
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXAMPLES"})
            EXPECT_THAT(man.out, HasSubstr("\n" + std::string(section) + "\n")) << section;
    }
    // Installed gzipped, as Debian has them; the page is the source's.
    RunResult unzipped =
        RunTool({"gzip", "-dc", (prefix / "share/man/man1/verdex.1.gz").string()}, scratch.Path());
    ASSERT_EQ(unzipped.exitCode, 0) << unzipped.err;
    const std::string verdexPage = unzipped.out;
    EXPECT_EQ(verdexPage, ReadWholeFile(fs::path(VERDEX_SOURCE_DIR) / "man/verdex.1"));
    for (const char* doc : {"changelog.gz", "copyright"})
        EXPECT_TRUE(fs::exists(prefix / "share/doc/verdex" / doc)) << doc;
    const std::set<std::string> codes = ReadmeExitCodes();
    EXPECT_EQ(codes.size(), 27u);  // 0..26 less 10 and 15, 100-107, 255
    EXPECT_EQ(PageExitCodes(verdexPage), codes);
    EXPECT_THAT(verdexPage, HasSubstr(".SH HOST SETTINGS"));
    for (const char* key : {"COM1", "DRIVE.", "SHARE"}) EXPECT_THAT(verdexPage, HasSubstr(key));
}

TEST(Install, TheDebianPackageHoldsTheSameFilesAndNamesItsDependencies) {
    TempDir scratch;
    RunResult r =
        RunTool({VERDEX_CPACK, "--config", std::string(VERDEX_BUILD_DIR) + "/CPackConfig.cmake",
                 "-B", scratch.Path().string()},
                VERDEX_BUILD_DIR);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(scratch.Path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << r.out;

    RunResult control = RunTool({"/usr/bin/dpkg-deb", "-f", deb.string()}, scratch.Path());
    ASSERT_EQ(control.exitCode, 0) << control.err;
    EXPECT_THAT(control.out, HasSubstr("Package: verdex\n"));
    const std::regex depends(R"(\nDepends: ([^\n]*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(control.out, m, depends)) << control.out;
    for (const char* needed : {"libncursesw6", "lrzsz", "libc6"})
        EXPECT_THAT(m[1].str(), HasSubstr(needed));

    // Unpacked into a scratch root, as dpkg -i would lay it out.
    const fs::path root = scratch.Path() / "root";
    RunResult unpacked =
        RunTool({"/usr/bin/dpkg-deb", "-x", deb.string(), root.string()}, scratch.Path());
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    for (const std::string& program : kPrograms) {
        EXPECT_TRUE(Executable(root / "usr/bin" / program)) << program;
        EXPECT_TRUE(fs::exists(root / "usr/share/man/man1" / (program + ".1.gz"))) << program;
    }
    for (const char* doc : {"changelog.gz", "copyright"})
        EXPECT_TRUE(fs::exists(root / "usr/share/doc/verdex" / doc)) << doc;
    // The packaged door runs: in a directory that is not a door's it says what is missing.
    const fs::path empty = scratch.Path() / "empty";
    fs::create_directory(empty);
    WriteWholeFile(empty / "VRDXHOST.CFG", "COM1=/dev/null\n");
    RunResult door = RunTool({(root / "usr/bin/verdex").string()}, empty);
    EXPECT_EQ(door.exitCode, 1) << door.out << door.err;
    EXPECT_THAT(door.out, HasSubstr("Usage for Verdex is: "));
}

}  // namespace
}  // namespace programs
