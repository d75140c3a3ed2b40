// Every program answers --help and --version the way Linux tools do (the text on standard
// output, exit 0) without touching the directory it runs in, and its manual page lists the
// same options and exit codes as its --help (the door's also those of its table of codes).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "programs/program_fixture.h"
#include "run/exit_codes.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace programs {
namespace {

const char* const kPrograms[] = {"verdex", "vrdxcfg", "fonbuild", "modemsim", "tagbbs", "dsz"};

// The names of a directory's files, to see that a run left it as it was.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(entry.path().string() + " " +
                     std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    return names;
}

TEST(ProgramOptions, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    Board board;  // a door directory with VRDX100.DAT and the lists, and one without
    TempDir empty;
    for (const fs::path& dir : {board.DoorDir(), empty.Path()}) {
        const std::set<std::string> before = Listing(dir);
        const auto mtime = fs::last_write_time(dir);
        for (const char* program : kPrograms) {
            SCOPED_TRACE(std::string(program) + " in " + dir.string());
            const RunResult help = RunProgramToEnd({BinPath(program), "--help"}, dir);
            EXPECT_EQ(help.exitCode, 0) << help.err;
            EXPECT_THAT(help.out, StartsWith("Usage: "));
            EXPECT_THAT(help.out, HasSubstr("--version"));
            EXPECT_EQ(help.err, "");
            const RunResult version = RunProgramToEnd({BinPath(program), "--version"}, dir);
            EXPECT_EQ(version.exitCode, 0) << version.err;
            EXPECT_THAT(version.out, StartsWith(std::string(program) + " (Verdex) 1.01\n"));
            EXPECT_EQ(version.err, "");
        }
        EXPECT_EQ(Listing(dir), before);
        EXPECT_EQ(fs::last_write_time(dir), mtime);
    }
}

// A wrong command line keeps its own answer: the door's usage text on the local screen and
// code 1, dsz's usage on standard error and code 2.
TEST(ProgramOptions, AWrongCommandLineKeepsItsUsageText) {
    Board board;
    RunResult r = RunProgramToEnd({BinPath("verdex"), "--helpx"}, board.DoorDir());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.out, HasSubstr("Usage for Verdex is: "));
    EXPECT_THAT(r.out, HasSubstr(" %1 %2 %3 %6 %7"));
    r = RunProgramToEnd({BinPath("dsz"), "--helpx"}, board.DoorDir());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, StartsWith("usage: dsz port N"));
}

// The lines of text from the one starting with heading up to the next blank line.
std::vector<std::string> HelpSection(const std::string& help, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        if (line.rfind(heading, 0) == 0) inside = true;
    }
    return lines;
}

// The options a --help text lists: the lines whose first word starts with "--".
std::set<std::string> HelpOptions(const std::string& help) {
    static const std::regex kOption(R"(^\s+(--[a-z][a-z0-9-]*))");
    std::set<std::string> options;
    std::istringstream in(help);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, kOption)) options.insert(m[1]);
    return options;
}

// The codes of a --help text's "Exit status:" list ("  100-107  ..." is a range).
std::set<int> HelpCodes(const std::string& help) {
    static const std::regex kCode(R"(^\s+(\d+)(?:-(\d+))?\s\s)");
    std::set<int> codes;
    std::smatch m;
    for (const std::string& line : HelpSection(help, "Exit status:")) {
        if (!std::regex_search(line, m, kCode)) continue;
        const int first = std::stoi(m[1]);
        const int last = m[2].matched ? std::stoi(m[2]) : first;
        for (int code = first; code <= last; ++code) codes.insert(code);
    }
    return codes;
}

// The lines of a manual page's section.
std::vector<std::string> ManSection(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            if (inside) break;
            inside = line == ".SH " + name;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The options of a manual page's OPTIONS section: the tags (.B, .BI, .BR) of its entries.
std::set<std::string> ManOptions(const std::string& page) {
    static const std::regex kTag(R"(^\.B[IR]? (\\-\\-[a-z][a-z0-9\\-]*))");
    std::set<std::string> options;
    std::smatch m;
    const auto lines = ManSection(page, "OPTIONS");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != ".TP" || !std::regex_search(lines[i], m, kTag)) continue;
        std::string name = m[1];
        name = std::regex_replace(name, std::regex(R"(\\-)"), "-");
        options.insert(name);
    }
    return options;
}

// The codes of a manual page's EXIT STATUS entries (".B 100\-107" is a range).
std::set<int> ManCodes(const std::string& page) {
    static const std::regex kCode(R"(^\.B (\d+)(?:\\-(\d+))?$)");
    std::set<int> codes;
    std::smatch m;
    const auto lines = ManSection(page, "EXIT STATUS");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != ".TP" || !std::regex_search(lines[i], m, kCode)) continue;
        const int first = std::stoi(m[1]);
        const int last = m[2].matched ? std::stoi(m[2]) : first;
        for (int code = first; code <= last; ++code) codes.insert(code);
    }
    return codes;
}

TEST(ProgramOptions, ManualPagesListTheOptionsAndCodesOfHelp) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        const std::string page =
            ReadWholeFile(fs::path(VERDEX_SOURCE_DIR) / "man" / (std::string(program) + ".1"));
        const RunResult help = RunProgramToEnd({BinPath(program), "--help"}, "/tmp");
        ASSERT_EQ(help.exitCode, 0);
        EXPECT_EQ(ManOptions(page), HelpOptions(help.out)) << help.out;
        EXPECT_THAT(HelpOptions(help.out), ::testing::IsSupersetOf({"--help", "--version"}));
        EXPECT_EQ(ManCodes(page), HelpCodes(help.out)) << help.out;
        EXPECT_THAT(HelpCodes(help.out), ::testing::Contains(0));
    }
    // The door's codes are its table's, every one.
    std::set<int> table;
    for (const ExitCodeInfo& row : kExitCodeTable) table.insert(row.code);
    const std::string page = ReadWholeFile(fs::path(VERDEX_SOURCE_DIR) / "man/verdex.1");
    EXPECT_EQ(ManCodes(page), table);
    EXPECT_EQ(HelpCodes(RunProgramToEnd({BinPath("verdex"), "--help"}, "/tmp").out), table);
}

}  // namespace
}  // namespace programs
