// What the real door costs while it waits, and how fast it answers. Every figure is taken
// from verdex started on a demo board ("tagbbs init") with COM1 on a modemsim line:
// - the CPU it uses over 10 s at "Press any Key to Continue", headless and on a terminal
//   (an 80x25 tmux window), and while it listens for the modem's reply to a dial that the
//   modem never answers (a phone book whose every number is silent), all three on the RFC
//   2217 line to modemsim; and at the same pause with COM1 on a serial device (a
//   pseudo-terminal that the benchmark plays the caller on); limit 0.3% of one core;
// - the time from a key the caller types to the first byte of its echo, median (limit
//   1.5 ms) and 99th percentile (limit 3 ms); the clock runs at the caller's end of
//   modemsim's caller port, so the figure holds both hops through modemsim as well as the
//   door's own path;
// - the door's peak resident memory in those runs (limit 8 MiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../tests/programs/program_fixture.h"
#include "bench_processes.h"
#include "bench_table.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::Section;

constexpr double kIdleLimitPercent = 0.3;
constexpr double kEchoMedianLimitMs = 1.5;
constexpr double kEchoP99LimitMs = 3.0;
constexpr double kMemoryLimitMib = 8.0;
constexpr auto kIdleWindow = 10s;
// The door's arguments for the demo board's user 2 (a new caller) on COM1 at 2400 bit/s.
const std::vector<std::string> kDoorArgs = {"2400", "60", "2", "1", "1"};

// A caller script in a temporary directory: it plays the caller's side and marks in the
// modem's log where the door has got to.
class Script {
public:
    explicit Script(const std::string& text) {
        programs::WriteWholeFile(dir_.Path() / "caller.scr", text);
    }
    std::string Path() const { return (dir_.Path() / "caller.scr").string(); }
    std::filesystem::path Dir() const { return dir_.Path(); }

private:
    programs::TempDir dir_;
};

const char kToThePause[] =
    "timeout 120\n"
    "expect \"Press any Key to Continue\"\n"
    "log \"door at the pause\"\n";

// The CPU share (percent of one core) pid uses over the idle window.
double IdleShare(pid_t pid) {
    const double before = bench::CpuSeconds(pid);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(kIdleWindow);
    const double used = bench::CpuSeconds(pid) - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return used / elapsed * 100.0;
}

void ReportMemory(const std::string& what, long kib) {
    if (kib < 0)
        bench::ReportMissing(Section::Memory, what, "the process was gone");
    else
        bench::ReportFigure(Section::Memory, what, kib / 1024.0, "MiB",
                            bench::AtMost(kMemoryLimitMib));
}

void Fail(benchmark::State& state, Section section, const std::string& what,
          const std::string& why) {
    bench::ReportMissing(section, what, why);
    state.SkipWithError(why.c_str());
}

void BM_DoorAtThePauseHeadless(benchmark::State& state) {
    const std::string what = "door at \"Press any Key to Continue\", headless";
    for (auto _ : state) {
        bench::Guarded(state, Section::Waiting, what, [&] {
            const Script script(kToThePause);
            programs::ModemSim modem({"--call", script.Path()}, script.Dir());
            const programs::Board board(modem.Url());
            auto door = board.StartDoor(kDoorArgs);
            if (!modem.Raw().WaitForOutput("door at the pause", 60s, true))
                return Fail(state, Section::Waiting, what, "the door never reached the pause");
            std::this_thread::sleep_for(1s);  // past the output that goes with the prompt
            bench::ReportFigure(Section::Waiting, what, IdleShare(door->Pid()), "%",
                                bench::AtMost(kIdleLimitPercent));
            ReportMemory("verdex, a call headless, up to the pause",
                         bench::PeakResidentKib(door->Pid()));
            door->Signal(SIGTERM);
            door->Wait(30s);
        });
    }
}
BENCHMARK(BM_DoorAtThePauseHeadless)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DoorAtThePauseOnATerminal(benchmark::State& state) {
    const std::string what = "door at \"Press any Key to Continue\", in tmux";
    for (auto _ : state) {
        bench::Guarded(state, Section::Waiting, what, [&] {
            const Script script(kToThePause);
            programs::ModemSim modem({"--call", script.Path()}, script.Dir());
            const programs::Board board(modem.Url());
            std::vector<std::string> argv = {programs::BinPath("verdex")};
            argv.insert(argv.end(), kDoorArgs.begin(), kDoorArgs.end());
            bench::TmuxWindow window(board.DoorDir(), argv);
            if (!window.Started()) return Fail(state, Section::Waiting, what, "tmux did not start");
            if (!modem.Raw().WaitForOutput("door at the pause", 60s, true))
                return Fail(state, Section::Waiting, what, "the door never reached the pause");
            // The SysOp's screen is drawn on the terminal, not written out as a transcript.
            if (!window.WaitForScreen("Press any Key to Continue", 20s))
                return Fail(state, Section::Waiting, what, "the terminal never showed the pause");
            std::this_thread::sleep_for(1s);
            bench::ReportFigure(Section::Waiting, what, IdleShare(window.Pid()), "%",
                                bench::AtMost(kIdleLimitPercent));
            ReportMemory("verdex, a call on a terminal (tmux), up to the pause",
                         bench::PeakResidentKib(window.Pid()));
            kill(window.Pid(), SIGTERM);
            window.WaitForEnd(30s);
        });
    }
}
BENCHMARK(BM_DoorAtThePauseOnATerminal)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DoorListeningWhileDialing(benchmark::State& state) {
    const std::string what = "door listening for the modem's reply to a dial";
    for (auto _ : state) {
        bench::Guarded(state, Section::Waiting, what, [&] {
            // The caller confirms his number, passes the approval and agrees to the call back;
            // the number the door then dials never answers, so the door listens until its
            // recycle time (60 s).
            const Script script(
                "timeout 120\n"
                "expect \"Press any Key\"\n"
                "send \" \"\n"
                "expect \"(Y/N) \"\n"
                "send \"Y\"\n"
                "expect \"Press any Key\"\n"
                "send \" \"\n"
                "expect \"Continue ? (Y/N) \"\n"
                "send \"Y\"\n");
            programs::WriteWholeFile(script.Dir() / "book.txt", "* SILENCE\n");
            programs::ModemSim modem(
                {"--call", script.Path(), "--phonebook", (script.Dir() / "book.txt").string()},
                script.Dir());
            const programs::Board board(modem.Url());
            auto door = board.StartDoor(kDoorArgs);
            if (!modem.Raw().WaitForOutput("dial: ", 120s, true))
                return Fail(state, Section::Waiting, what, "the door never dialled");
            // The door waits two seconds after the dial command before it listens.
            std::this_thread::sleep_for(3s);
            const double share = IdleShare(door->Pid());
            if (modem.Log().find("dial: stopped") != std::string::npos)
                return Fail(state, Section::Waiting, what, "the dial ended while it was measured");
            bench::ReportFigure(Section::Waiting, what, share, "%",
                                bench::AtMost(kIdleLimitPercent));
            ReportMemory("verdex, a call headless, up to the dial",
                         bench::PeakResidentKib(door->Pid()));
            door->Signal(SIGTERM);
            door->Wait(30s);
        });
    }
}
BENCHMARK(BM_DoorListeningWhileDialing)->Iterations(1)->Unit(benchmark::kSecond);

// A pseudo-terminal standing in for a serial device: the door opens its slave side as COM1,
// the benchmark reads what the door sends on the master side.
class PtyCaller {
public:
    PtyCaller() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slave_ = ptsname(master_);
    }
    ~PtyCaller() {
        if (master_ >= 0) close(master_);
    }
    const std::string& SlavePath() const { return slave_; }
    // Reads what the door sends until text has come.
    bool WaitFor(const std::string& text, std::chrono::seconds limit) {
        const Clock::time_point giveUp = Clock::now() + limit;
        while (seen_.find(text) == std::string::npos) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) != 1) return false;
            char buffer[512];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen_.append(buffer, size_t(got));
        }
        return true;
    }

private:
    int master_ = -1;
    std::string slave_;
    std::string seen_;
};

void BM_DoorAtThePauseOnASerialDevice(benchmark::State& state) {
    const std::string what = "door at \"Press any Key to Continue\", COM1 on a pty";
    for (auto _ : state) {
        bench::Guarded(state, Section::Waiting, what, [&] {
            PtyCaller pty;
            if (pty.SlavePath().empty())
                return Fail(state, Section::Waiting, what, "no pseudo-terminal");
            const programs::Board board(pty.SlavePath());
            auto door = board.StartDoor(kDoorArgs);
            if (!pty.WaitFor("Press any Key to Continue", 60s))
                return Fail(state, Section::Waiting, what, "the door never reached the pause");
            std::this_thread::sleep_for(1s);
            bench::ReportFigure(Section::Waiting, what, IdleShare(door->Pid()), "%",
                                bench::AtMost(kIdleLimitPercent));
            ReportMemory("verdex, a call on a pty serial device, up to the pause",
                         bench::PeakResidentKib(door->Pid()));
            door->Signal(SIGTERM);
            door->Wait(30s);
        });
    }
}
BENCHMARK(BM_DoorAtThePauseOnASerialDevice)->Iterations(1)->Unit(benchmark::kSecond);

// The floor under the figures above: what a loop of 1 ms sleeps that does nothing else costs
// this machine's kernel (timer wake-ups are dear on a virtual machine).
void BM_BareMillisecondSleeps(benchmark::State& state) {
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kIdleWindow) std::this_thread::sleep_for(1ms);
        getrusage(RUSAGE_THREAD, &after);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        const double used = seconds(after.ru_utime) + seconds(after.ru_stime) -
                            seconds(before.ru_utime) - seconds(before.ru_stime);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        bench::ReportFigure(Section::Waiting, "for reference: bare 1 ms sleeps in a loop",
                            used / elapsed * 100.0, "%", bench::NoLimit());
    }
}
BENCHMARK(BM_BareMillisecondSleeps)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CallerKeyToEcho(benchmark::State& state) {
    const std::string median = "caller's key to its echo, median";
    const std::string p99 = "caller's key to its echo, 99th percentile";
    constexpr int kSamples = 1000;
    for (auto _ : state) {
        bench::Guarded(state, Section::Echo, median, [&] {
            programs::ModemSim modem({"--call-human", "--caller-port", "0"});
            if (!modem.Raw().WaitForOutput("caller port ", 20s))
                return Fail(state, Section::Echo, median, "modemsim gave no caller port");
            const std::string out = modem.Raw().Output();
            const int port = std::atoi(out.c_str() + out.find("caller port ") + 12);
            const programs::Board board(modem.Url());
            auto door = board.StartDoor(kDoorArgs);
            bench::CallerConnection caller(port);
            // The caller says the number on file is wrong and types another: the phone entry
            // echoes every digit and every backspace.
            if (!caller.Connected() || !caller.WaitFor("Press any Key", 60s) || !caller.Send(" ") ||
                !caller.WaitFor("(Y/N) ", 60s) || !caller.Send("N") ||
                !caller.WaitFor("Enter Your Phone Number ###-###-#### : ", 60s))
                return Fail(state, Section::Echo, median, "the door never asked for a number");
            std::vector<double> samples;
            for (int i = 0; i < kSamples; ++i) {
                // A quiet line first: the echo before has left and the door is back in its wait.
                std::this_thread::sleep_for(10ms);
                const bool digit = i % 2 == 0;
                const Clock::time_point typed = Clock::now();
                if (!caller.Send(digit ? "5" : "\b") || !caller.Take(1, 10s))
                    return Fail(state, Section::Echo, median, "a key was not echoed");
                samples.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
                if (!digit && !caller.Take(2, 10s))  // the rest of "\b \b"
                    return Fail(state, Section::Echo, median, "a backspace was not echoed whole");
            }
            std::fprintf(stderr, "  key to echo: 90%% %.2f ms, 95%% %.2f ms, slowest %.2f ms\n",
                         bench::Percentile(samples, 90), bench::Percentile(samples, 95),
                         bench::Percentile(samples, 100));
            bench::ReportFigure(Section::Echo, median, bench::Percentile(samples, 50), "ms",
                                bench::AtMost(kEchoMedianLimitMs));
            bench::ReportFigure(Section::Echo, p99, bench::Percentile(samples, 99), "ms",
                                bench::AtMost(kEchoP99LimitMs));
            door->Signal(SIGTERM);
            door->Wait(30s);
        });
    }
}
BENCHMARK(BM_CallerKeyToEcho)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
