// Whole-program figures of the trashcan list's upkeep: "verdex /M" and fonbuild run headless
// on a generated board (a user file of N users, every tenth deleted and holding a data and a
// voice entry, and a list of 10,000 lines). The limits are those for 5,000 users; the growth
// rows compare the largest board with the smallest: a linear program stays near the ratio of
// their user counts (4), a quadratic one near its square (16). The limit allows a quarter
// more than linear for the noise of a loaded machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "common/config_record.h"
#include "trashcan/trashcan_list.h"

namespace {

namespace fs = std::filesystem;

constexpr int kListLines = 10000;
constexpr int kLimitUsers = 5000;
constexpr double kMaintenanceLimitMs = 3000;
constexpr double kBuilderLimitMs = 1000;
constexpr int kSmallest = 1250;
constexpr int kLargest = 5000;
constexpr double kGrowthAllowance = 1.25;

std::string ProgramPath(const char* name) {
    const char* dir = std::getenv("VERDEX_BIN_DIR");
    return std::string(dir && *dir ? dir : VERDEX_BIN_DIR) + "/" + name;
}

std::string Number(int n, int width) {
    std::string s = std::to_string(n);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// A board in a temporary directory: the door's files in the directory itself, STATUS.DAT
// beside them, USER.LST in DATA/.
class BenchBoard {
public:
    explicit BenchBoard(int users) {
        std::string pattern = (fs::temp_directory_path() / "verdex-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        fs::create_directories(dir_ / "DATA");

        ConfigRecord config = DefaultConfig();
        config.BbsPath = dir_.string();
        config.TrashcanList = "VRDXTRSH.FON";
        config.LogFile = "VERDEX.LOG";
        config.AddVoiceToTrash = 1;
        WriteBytes("VRDX100.DAT", &config, sizeof config);

        StatusRecord status{};
        status.DataDirPrimary = (dir_ / "DATA").string() + "/";
        status.DataDirFallback = dir_.string() + "/";
        WriteBytes("STATUS.DAT", &status, sizeof status);

        std::vector<UserRecord> records(users + 1);
        records[0].SL = 10;
        std::vector<std::string> removable;
        for (int n = 1; n <= users; ++n) {
            UserRecord& u = records[n];
            u.RealName = "BENCH USER " + Number(n, 5);
            u.UserName = u.RealName.str();
            u.DataPhone = "555-" + Number(n % 10000, 4);
            u.VoicePhone = "556-" + Number(n % 10000, 4);
            u.SL = n % 10 == 5 ? 10 : 50;
            u.RecordNumber = static_cast<int16_t>(n % 10 == 0 ? 0 : n);
            if (u.RecordNumber == 0) {
                removable.push_back(Entry(u.DataPhone.str(), false, u.RealName.str(), n));
                removable.push_back(Entry(u.VoicePhone.str(), true, u.RealName.str(), n));
                ++deleted_;
            }
        }
        WriteBytes("DATA/USER.LST", records.data(), records.size() * sizeof(UserRecord));

        // The deleted users' entries spread evenly among entries of users who stay.
        const std::vector<std::string> header = TrashcanHeader(TrashcanCreator::Builder);
        const int filler = kListLines - static_cast<int>(header.size() + removable.size());
        for (const std::string& line : header) list_ += line + "\r\n";
        std::size_t next = 0;
        for (int i = 0; i < filler; ++i) {
            if (!removable.empty() && next < removable.size() &&
                i * removable.size() >= next * static_cast<std::size_t>(filler))
                list_ += removable[next++] + "\r\n";
            list_ += Entry("557-" + Number(i % 10000, 4), false, "STAYING USER " + Number(i, 5),
                           20000 + i) +
                     "\r\n";
        }
        while (next < removable.size()) list_ += removable[next++] + "\r\n";
    }
    ~BenchBoard() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    int Deleted() const { return deleted_; }
    void WriteList() const { WriteBytes("VRDXTRSH.FON", list_.data(), list_.size()); }
    void RemoveFile(const char* name) const { fs::remove(dir_ / name); }
    int ListLines() const {
        std::ifstream in(dir_ / "VRDXTRSH.FON", std::ios::binary);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    // Runs a program in the board's directory without a terminal (standard input, output
    // and error on /dev/null). Answers the wall time in seconds; status gets the exit code.
    double Run(const std::vector<std::string>& argv, int& status) const {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        int raw = 0;
        waitpid(pid, &raw, 0);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    static std::string Entry(const std::string& phone, bool voice, const std::string& name,
                             int number) {
        TrashcanEntry e;
        e.Phone = phone;
        e.Voice = voice;
        e.RealName = name;
        e.UserNumber = number;
        e.Date = "12/05/92";
        e.Time = "14:07:09";
        return TrashcanEntryLine(e);
    }
    void WriteBytes(const char* name, const void* bytes, std::size_t size) const {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }

    fs::path dir_;
    std::string list_;
    int deleted_ = 0;
};

// The fastest run of each program, by user count, in milliseconds, for the growth rows: on a
// machine busy with other work the fastest run is the steadiest figure.
std::map<std::string, std::map<int, double>>& Measured() {
    static std::map<std::string, std::map<int, double>> measured;
    return measured;
}

void Finish(benchmark::State& state, const char* program, int users, double fastestSeconds,
            double limitMs) {
    if (fastestSeconds > 0) Measured()[program][users] = fastestSeconds * 1000;
    if (users == kLimitUsers) state.counters["limit"] = limitMs;
}

void BM_Maintenance(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    const BenchBoard board(users);
    double fastest = 0;
    for (auto _ : state) {
        board.WriteList();
        board.RemoveFile("VERDEX.LOG");
        int status = 0;
        const double seconds = board.Run({ProgramPath("verdex"), "/M"}, status);
        if (status != 0) {
            state.SkipWithError(("verdex /M ended with " + std::to_string(status)).c_str());
            return;
        }
        if (board.ListLines() != kListLines - 2 * board.Deleted()) {
            state.SkipWithError("verdex /M did not remove the deleted users' entries");
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    Finish(state, "verdex /M", users, fastest, kMaintenanceLimitMs);
}

void BM_ListBuilder(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    const BenchBoard board(users);
    double fastest = 0;
    for (auto _ : state) {
        // Without a list there is no question to answer.
        board.RemoveFile("VRDXTRSH.FON");
        board.RemoveFile("VERDEX.LOG");
        int status = 0;
        const double seconds = board.Run({ProgramPath("fonbuild")}, status);
        if (status != 0) {
            state.SkipWithError(("fonbuild ended with " + std::to_string(status)).c_str());
            return;
        }
        if (board.ListLines() <= 9) {
            state.SkipWithError("fonbuild wrote no entries");
            return;
        }
        state.SetIterationTime(seconds);
        if (fastest == 0 || seconds < fastest) fastest = seconds;
    }
    Finish(state, "fonbuild", users, fastest, kBuilderLimitMs);
}

// Time for the largest board over time for the smallest, beside the ratio of their users.
void Growth(benchmark::State& state, const char* program) {
    for (auto _ : state) {
    }
    const auto& times = Measured()[program];
    if (!times.count(kSmallest) || !times.count(kLargest) || times.at(kSmallest) <= 0) {
        state.SkipWithError("the runs it compares did not complete");
        return;
    }
    state.counters["value"] = times.at(kLargest) / times.at(kSmallest);
    state.counters["limit"] = kGrowthAllowance * kLargest / kSmallest;
}
void BM_MaintenanceGrowth(benchmark::State& state) {
    Growth(state, "verdex /M");
}
void BM_ListBuilderGrowth(benchmark::State& state) {
    Growth(state, "fonbuild");
}

}  // namespace

BENCHMARK(BM_Maintenance)
    ->Arg(kSmallest)
    ->Arg(2500)
    ->Arg(kLargest)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaintenanceGrowth)->Iterations(1);
BENCHMARK(BM_ListBuilder)
    ->Arg(kSmallest)
    ->Arg(2500)
    ->Arg(kLargest)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListBuilderGrowth)->Iterations(1);
