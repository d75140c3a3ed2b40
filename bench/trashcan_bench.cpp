// Whole-program figures of the trashcan list's upkeep: "verdex /M" and fonbuild run headless
// (standard input, output and error not a terminal) on a generated board of N users, every
// tenth of them deleted and holding a data and a voice entry in a list of twice as many
// lines as there are users; /M also on a list of a fixed 10,000 lines. fonbuild finds the
// old list in place and is told "YES" to replace it.
//
// Large lists: 30,000 users (every tenth deleted) with 180,000- and 900,000-line lists beside
// cat of USER.LST and the list as the floor (at 900,000 lines /M within 25x of it, fonbuild
// within 10x, /M's peak memory at most 32 MiB), and /M on a 1,000,000-line list while a door
// appends an entry every 50 ms under the list's lock, against the same run alone (time and
// peak memory within 1.5x; no appended entry lost).
//
// The limits are those for 5,000 users and 10,000 lines (/M under 3 s, fonbuild under 1 s)
// and for 20,000 users with a 40,000-line list (/M under 1 s, fonbuild under 0.3 s).
// The growth rows divide the time for the larger board by the time for the smaller: a
// program whose work is linear in its input stays at or under the ratio of the sizes (its
// start-up costs the same on both), which is the limit.
//
// Each run goes through /usr/bin/time, which gives the program's peak memory as well.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/programs/program_fixture.h"
#include "bench_processes.h"
#include "bench_table.h"
#include "common/config_record.h"
#include "platform/dos/files.h"
#include "platform/dos/list_lock.h"
#include "records/records.h"
#include "trashcan/dated_entry.h"
#include "trashcan/trashcan_list.h"

namespace {

namespace fs = std::filesystem;
using bench::Section;

constexpr int kFixedListLines = 10000;
constexpr double kMaintenanceLimitMs = 3000;
constexpr double kBuilderLimitMs = 1000;
constexpr double kMemoryLimitMib = 16.0;
constexpr int kLimitUsers = 5000;
constexpr int kLimitLines = 10000;
constexpr double kLargeMaintenanceLimitMs = 1000;
constexpr double kLargeBuilderLimitMs = 300;
constexpr int kLargeUsers = 20000;
constexpr int kLargeLines = 40000;
// Each board is run this many times, or fewer once a board has taken this many seconds.
constexpr int kRuns = 3;
constexpr double kRunSeconds = 20;

std::string Number(int n, int width) {
    std::string s = std::to_string(n);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// 20000 as "20,000".
std::string Thousands(int n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

// A board in a temporary directory: the door's files in the directory itself, STATUS.DAT
// beside them, USER.LST in DATA/.
class BenchBoard {
public:
    BenchBoard(int users, int listLines) {
        dir_ = dirHolder_.Path();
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
        const int filler =
            std::max(0, listLines - static_cast<int>(header.size() + removable.size()));
        for (const std::string& line : header) list_ += line + "\r\n";
        std::size_t next = 0;
        for (int i = 0; i < filler; ++i) {
            if (next < removable.size() && static_cast<std::size_t>(i) * removable.size() >=
                                               next * static_cast<std::size_t>(filler))
                list_ += removable[next++] + "\r\n";
            list_ += Entry("557-" + Number(i % 10000, 4), false, "STAYING USER " + Number(i, 5),
                           30000 + i % 30000) +
                     "\r\n";
        }
        while (next < removable.size()) list_ += removable[next++] + "\r\n";
        lines_ = static_cast<int>(header.size()) + filler + static_cast<int>(removable.size());
    }

    const fs::path& Dir() const { return dir_; }
    int Deleted() const { return deleted_; }
    int Lines() const { return lines_; }
    void WriteList() const { WriteBytes("VRDXTRSH.FON", list_.data(), list_.size()); }
    void RemoveFile(const char* name) const { fs::remove(dir_ / name); }
    int ListLines() const {
        std::ifstream in(dir_ / "VRDXTRSH.FON", std::ios::binary);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

private:
    static std::string Entry(const std::string& phone, bool voice, const std::string& name,
                             int number) {
        return trashcan_test::DatedEntryLine(phone, voice, name, number);
    }
    // On disk before a run starts, so that no run pays for writing back the board's files.
    void WriteBytes(const char* name, const void* bytes, std::size_t size) const {
        {
            std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
            out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        }
        const int fd = open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)!fdatasync(fd);
            close(fd);
        }
    }

    programs::TempDir dirHolder_;
    fs::path dir_;
    std::string list_;
    int deleted_ = 0;
    int lines_ = 0;
};

std::string MaintenanceName(int users, int lines) {
    return "verdex /M, " + Thousands(users) + " users, " + Thousands(lines) + "-line list";
}
std::string BuilderName(int users, int lines) {
    return "fonbuild, " + Thousands(users) + " users, over a " + Thousands(lines) + "-line list";
}

// Runs the program on the board until kRuns runs or kRunSeconds; reports the fastest as the
// time figure (on a machine busy with other work the fastest run is the steadiest) and the
// largest peak memory.
template <typename Prepare, typename Check>
void TimeRuns(benchmark::State& state, const std::string& what, const std::string& memoryWhat,
              const std::vector<std::string>& argv, const std::string& keys,
              const BenchBoard& board, double limitMs, Prepare prepare, Check check) {
    double fastest = 0, spent = 0;
    long peakKib = -1;
    for (int run = 0; run < kRuns && (run == 0 || spent < kRunSeconds); ++run) {
        prepare();
        const bench::MeasuredRun r = bench::RunMeasured(argv, board.Dir(), keys);
        std::string fault;
        if (r.exitCode != 0)
            fault = argv[0] + " ended with " + std::to_string(r.exitCode);
        else
            fault = check();
        if (!fault.empty()) {
            bench::ReportMissing(Section::Upkeep, what, fault);
            state.SkipWithError(fault.c_str());
            return;
        }
        spent += r.seconds;
        if (fastest == 0 || r.seconds < fastest) fastest = r.seconds;
        peakKib = std::max(peakKib, r.peakKib);
    }
    bench::ReportFigure(Section::Upkeep, what, fastest * 1000, "ms",
                        std::isnan(limitMs) ? bench::NoLimit() : bench::AtMost(limitMs));
    if (!memoryWhat.empty()) {
        if (peakKib < 0)
            bench::ReportMissing(Section::Memory, memoryWhat, "/usr/bin/time gave no figure");
        else
            bench::ReportFigure(Section::Memory, memoryWhat, peakKib / 1024.0, "MiB",
                                bench::AtMost(kMemoryLimitMib));
    }
}

// The largest board of each kind is the one whose memory is reported.
bool Largest(int users) {
    return users == 20000;
}

void BM_Maintenance(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    for (auto _ : state) {
        bench::Guarded(state, Section::Upkeep, MaintenanceName(users, lines), [&] {
            const BenchBoard board(users, lines);
            const bool limited = users == kLimitUsers && lines == kLimitLines;
            const bool large = users == kLargeUsers && lines == kLargeLines;
            TimeRuns(
                state, MaintenanceName(users, lines),
                Largest(users) && lines == 2 * users ? "verdex /M, " + Thousands(users) + " users"
                                                     : "",
                {programs::BinPath("verdex"), "/M"}, "", board,
                limited ? kMaintenanceLimitMs
                : large ? kLargeMaintenanceLimitMs
                        : std::nan(""),
                [&] {
                    board.WriteList();
                    board.RemoveFile("VERDEX.LOG");
                },
                [&]() -> std::string {
                    if (board.ListLines() != board.Lines() - 2 * board.Deleted())
                        return "verdex /M did not remove the deleted users' entries";
                    return {};
                });
        });
    }
}

void BM_ListBuilder(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    const int lines = 2 * users;
    for (auto _ : state) {
        bench::Guarded(state, Section::Upkeep, BuilderName(users, lines), [&] {
            const BenchBoard board(users, lines);
            // Every user is listed but the deleted and the new-user level (each a tenth), the
            // listed ones with both numbers.
            const int expected = static_cast<int>(TrashcanHeader(TrashcanCreator::Builder).size()) +
                                 2 * (users - users / 10 - (users + 5) / 10);
            TimeRuns(
                state, BuilderName(users, lines),
                Largest(users) ? "fonbuild, " + Thousands(users) + " users" : "",
                {programs::BinPath("fonbuild")}, "YES\r", board,
                users == kLimitUsers   ? kBuilderLimitMs
                : users == kLargeUsers ? kLargeBuilderLimitMs
                                       : std::nan(""),
                [&] {
                    board.WriteList();
                    board.RemoveFile("VERDEX.LOG");
                },
                [&]() -> std::string {
                    if (board.ListLines() != expected)
                        return "fonbuild wrote " + std::to_string(board.ListLines()) +
                               " lines, not " + std::to_string(expected);
                    return {};
                });
        });
    }
}

// ---- Large lists: the floor, a door appending meanwhile, bounded memory ----------------
// 30,000 users, every tenth deleted, with lists of 180,000, 900,000 and 1,000,000 lines.
// The floor is cat of USER.LST and the list: what reading the two files costs at the least.
constexpr int kFloorUsers = 30000;
// The limits over the floor hold for this list; the smaller list shows the growth is linear.
constexpr int kLimitListLines = 900000;
constexpr int kSmallListLines = 180000;
constexpr double kMaintenanceOverFloor = 25;
constexpr double kBuilderOverFloor = 10;
constexpr double kLargeListMemoryMib = 32;
constexpr int kAppendListLines = 1000000;
constexpr double kAppendSlowdown = 1.5;
constexpr auto kAppendEvery = std::chrono::milliseconds(50);

std::string FloorName(int lines) {
    return "cat USER.LST and the list, 30,000 users, " + Thousands(lines) + " lines";
}
std::string LargeMaintenanceName(int lines, bool appending) {
    return "verdex /M, 30,000 users, " + Thousands(lines) + "-line list" +
           (appending ? ", door appending" : "");
}
std::string LargeBuilderName(int lines) {
    return "fonbuild, 30,000 users, over a " + Thousands(lines) + "-line list";
}

// A door on another node validating callers while the upkeep runs: every 50 ms it takes the
// list's lock and appends one entry, as the door does.
class Appender {
public:
    explicit Appender(fs::path list) : list_(std::move(list)), thread_([this] { Run(); }) {}
    ~Appender() { Stop(); }
    int Stop() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return appended_;
    }
    bool Failed() const { return failed_; }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!wake_.wait_for(hold, kAppendEvery, [this] { return stop_; })) {
            TrashcanEntry e;
            e.Phone = "558-" + Number(appended_ % 10000, 4);
            e.RealName = "NEW CALLER " + Number(appended_, 5);
            e.UserNumber = 40000 + appended_;
            e.Date = "12/05/92";
            e.Time = "14:07:09";
            ListLock lock;
            TextWriter out;
            if (lock.Acquire(list_.string()) != kDosOk || out.Append(list_.string()) != kDosOk ||
                out.WriteLine(TrashcanEntryLine(e)) != kDosOk || out.Close() != kDosOk) {
                failed_ = true;
                return;
            }
            ++appended_;
        }
    }

    fs::path list_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> failed_{false};
    int appended_ = 0;
    std::thread thread_;
};

// The fastest of kRuns runs of a program on the board (the list written anew before each),
// and the largest peak memory; an appender beside each run when appending. The check is
// given the number of lines appended.
template <typename Check>
bool MeasureLarge(benchmark::State& state, const std::string& what,
                  const std::vector<std::string>& argv, const std::string& keys,
                  const BenchBoard& board, bool appending, Check check, double& ms,
                  double& peakMib) {
    ms = 0;
    peakMib = 0;
    for (int run = 0; run < kRuns; ++run) {
        board.WriteList();
        board.RemoveFile("VERDEX.LOG");
        std::optional<Appender> appender;
        if (appending) appender.emplace(board.Dir() / "VRDXTRSH.FON");
        const bench::MeasuredRun r = bench::RunMeasured(argv, board.Dir(), keys);
        const int appended = appender ? appender->Stop() : 0;
        std::string fault;
        if (r.exitCode != 0)
            fault = argv[0] + " ended with " + std::to_string(r.exitCode);
        else if (appender && appender->Failed())
            fault = "the appending door could not append";
        else
            fault = check(appended);
        if (!fault.empty()) {
            bench::ReportMissing(Section::Upkeep, what, fault);
            state.SkipWithError(fault.c_str());
            return false;
        }
        if (ms == 0 || r.seconds * 1000 < ms) ms = r.seconds * 1000;
        peakMib = std::max(peakMib, r.peakKib / 1024.0);
    }
    return true;
}

void BM_LargeList(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bench::Guarded(state, Section::Upkeep, LargeMaintenanceName(lines, false), [&] {
            const BenchBoard board(kFloorUsers, lines);
            board.WriteList();
            double floorMs = 0;
            for (int run = 0; run < kRuns; ++run) {
                const bench::MeasuredRun r =
                    bench::RunMeasured({"/bin/cat", "DATA/USER.LST", "VRDXTRSH.FON"}, board.Dir());
                if (floorMs == 0 || r.seconds * 1000 < floorMs) floorMs = r.seconds * 1000;
            }
            bench::ReportFigure(Section::Upkeep, FloorName(lines), floorMs, "ms", bench::NoLimit());

            const auto maintained = [&](int appended) -> std::string {
                if (board.ListLines() != board.Lines() - 2 * board.Deleted() + appended)
                    return "verdex /M left " + std::to_string(board.ListLines()) + " lines, not " +
                           std::to_string(board.Lines() - 2 * board.Deleted() + appended);
                return {};
            };
            double ms, peak;
            if (MeasureLarge(state, LargeMaintenanceName(lines, false),
                             {programs::BinPath("verdex"), "/M"}, "", board, false, maintained, ms,
                             peak)) {
                bench::ReportFigure(Section::Upkeep, LargeMaintenanceName(lines, false), ms, "ms",
                                    bench::NoLimit());
                bench::ReportFigure(Section::Upkeep,
                                    "verdex /M over the floor, " + Thousands(lines) + " lines",
                                    ms / floorMs, "x",
                                    lines == kLimitListLines ? bench::AtMost(kMaintenanceOverFloor)
                                                             : bench::NoLimit());
                bench::ReportFigure(
                    Section::Memory,
                    "verdex /M, 30,000 users and a " + Thousands(lines) + "-line list", peak, "MiB",
                    bench::AtMost(kLargeListMemoryMib));
            }

            const int expected = static_cast<int>(TrashcanHeader(TrashcanCreator::Builder).size()) +
                                 2 * (kFloorUsers - kFloorUsers / 10 - (kFloorUsers + 5) / 10);
            const auto built = [&](int) -> std::string {
                if (board.ListLines() != expected)
                    return "fonbuild wrote " + std::to_string(board.ListLines()) + " lines, not " +
                           std::to_string(expected);
                return {};
            };
            if (MeasureLarge(state, LargeBuilderName(lines), {programs::BinPath("fonbuild")},
                             "YES\r", board, false, built, ms, peak)) {
                bench::ReportFigure(Section::Upkeep, LargeBuilderName(lines), ms, "ms",
                                    bench::NoLimit());
                bench::ReportFigure(
                    Section::Upkeep, "fonbuild over the floor, " + Thousands(lines) + " lines",
                    ms / floorMs, "x",
                    lines == kLimitListLines ? bench::AtMost(kBuilderOverFloor) : bench::NoLimit());
            }
        });
    }
}

// /M on a 1,000,000-line list with a door appending every 50 ms against the same run alone.
void BM_AppendingDoor(benchmark::State& state) {
    for (auto _ : state) {
        const std::string what = LargeMaintenanceName(kAppendListLines, true);
        bench::Guarded(state, Section::Upkeep, what, [&] {
            const BenchBoard board(kFloorUsers, kAppendListLines);
            const auto maintained = [&](int appended) -> std::string {
                const int want = board.Lines() - 2 * board.Deleted() + appended;
                if (board.ListLines() != want)
                    return "verdex /M left " + std::to_string(board.ListLines()) + " lines, not " +
                           std::to_string(want) + " (an entry lost)";
                return {};
            };
            double aloneMs, alonePeak, withMs, withPeak;
            const std::vector<std::string> argv{programs::BinPath("verdex"), "/M"};
            if (!MeasureLarge(state, LargeMaintenanceName(kAppendListLines, false), argv, "", board,
                              false, maintained, aloneMs, alonePeak) ||
                !MeasureLarge(state, what, argv, "", board, true, maintained, withMs, withPeak))
                return;
            bench::ReportFigure(Section::Upkeep, LargeMaintenanceName(kAppendListLines, false),
                                aloneMs, "ms", bench::NoLimit());
            bench::ReportFigure(Section::Upkeep, what, withMs, "ms", bench::NoLimit());
            bench::ReportFigure(Section::Upkeep, "verdex /M time, appending / alone",
                                withMs / aloneMs, "x", bench::AtMost(kAppendSlowdown));
            bench::ReportFigure(Section::Memory, "verdex /M peak memory, appending / alone",
                                withPeak / alonePeak, "x", bench::AtMost(kAppendSlowdown));
        });
    }
}

// Time for the larger board over time for the smaller, against the ratio of their sizes.
void Growth(const std::string& what, const std::string& larger, const std::string& smaller,
            double sizeRatio) {
    const double big = bench::FigureValue(larger);
    const double small = bench::FigureValue(smaller);
    if (std::isnan(big) || std::isnan(small) || small <= 0) {
        bench::ReportMissing(Section::Upkeep, what, "the runs it compares did not complete");
        return;
    }
    bench::ReportFigure(Section::Upkeep, what, big / small, "x", bench::AtMost(sizeRatio));
}

void BM_Growth(benchmark::State& state) {
    for (auto _ : state) {
        Growth("verdex /M growth, 1,000 -> 5,000 users, list 2x users",
               MaintenanceName(5000, 10000), MaintenanceName(1000, 2000), 5);
        Growth("verdex /M growth, 5,000 -> 20,000 users, list 2x users",
               MaintenanceName(20000, 40000), MaintenanceName(5000, 10000), 4.5);
        Growth("verdex /M growth, 1,000 -> 20,000 users, fixed list",
               MaintenanceName(20000, kFixedListLines), MaintenanceName(1000, kFixedListLines), 20);
        Growth("fonbuild growth, 1,000 -> 5,000 users", BuilderName(5000, 10000),
               BuilderName(1000, 2000), 5);
        Growth("fonbuild growth, 5,000 -> 20,000 users", BuilderName(20000, 40000),
               BuilderName(5000, 10000), 4);
        Growth("verdex /M growth, 180,000 -> 900,000-line list",
               LargeMaintenanceName(kLimitListLines, false),
               LargeMaintenanceName(kSmallListLines, false), 5);
    }
}

}  // namespace

BENCHMARK(BM_Maintenance)
    ->Args({1000, 2000})
    ->Args({5000, 10000})
    ->Args({20000, 40000})
    ->Args({1000, kFixedListLines})
    ->Args({20000, kFixedListLines})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ListBuilder)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_LargeList)
    ->Arg(kSmallListLines)
    ->Arg(kLimitListLines)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_AppendingDoor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Growth)->Iterations(1);
