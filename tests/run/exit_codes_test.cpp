// The exit-code table against the README's tables of codes: the board's SysOp reads the
// README to write his batch file, so every code there must say what the table says.
#include "run/exit_codes.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

struct ReadmeRow {
    std::string meaning;
    std::string report;  // empty in the run-time table, which has no such column
};

// Every row of a README table whose first cell is one code ("| 12 | ... |"); a code listed in
// two tables gives two rows.
std::multimap<int, ReadmeRow> ReadmeCodeRows() {
    std::ifstream in(std::string(VERDEX_SOURCE_DIR) + "/README.md");
    EXPECT_TRUE(in) << "README.md not found";
    std::multimap<int, ReadmeRow> rows;
    const std::regex row(R"(^\| (\d+) \| (.*?) \|(?: (.*?) \|)?$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) rows.insert({std::stoi(m[1]), {m[2], m[3]}});
    }
    return rows;
}

char ReportKind(const std::string& cell) {
    if (cell.rfind("none", 0) == 0) return 0;
    return cell.empty() ? '?' : cell[0];
}

TEST(ExitCodeTable, TheReadmeListsEveryCodeWithTheSameMeaning) {
    const std::multimap<int, ReadmeRow> readme = ReadmeCodeRows();
    for (const ExitCodeInfo& code : kExitCodeTable) {
        EXPECT_EQ(readme.count(code.code), code.code == kInternalError ? 2u : 1u) << code.code;
    }
    for (const auto& [number, row] : readme) {
        const ExitCodeInfo* code = FindExitCode(number);
        ASSERT_NE(code, nullptr) << "README lists " << number << ", which no run ends with";
        EXPECT_EQ(row.meaning, code->meaning) << number;
        if (!row.report.empty() && number < kIoReadError) {
            EXPECT_EQ(ReportKind(row.report), code->report) << number;
        }
    }
}

TEST(ExitCodeTable, NamesAndLookUp) {
    EXPECT_EQ(FindExitCode(kExitCarrierLost)->name, "kExitCarrierLost");
    EXPECT_EQ(FindExitCode(kIoCreateError)->name, "kIoCreateError");
    for (int unused : {10, 15, 27, 99, 108, 254})
        EXPECT_EQ(FindExitCode(unused), nullptr) << unused;
}

}  // namespace
