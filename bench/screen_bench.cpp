// Figures of the local screen: the CPU a waiting door costs while its status rows are redrawn
// every millisecond on a terminal, and the time an ANSI screen takes through the local
// interpreter.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_table.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "terminal/ansi.h"

namespace {

constexpr double kStatusLoopLimitPercent = 2.0;
constexpr double kAnsiScreenLimitMs = 1.0;
constexpr int kStatusLoopSeconds = 10;

// The door's wait: four status rows rewritten (one with a running count, as the timers
// are), the keyboard asked, a 1 ms delay, on and on for ten seconds. The delay of a turn that
// found no key sleeps until a key or the next second, so the rows are drawn that often.
[[noreturn]] void StatusLoopOnTerminal() {
    setenv("TERM", "xterm-256color", 1);
    AttachLocalScreen();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStatusLoopSeconds);
    long turn = 0;
    while (std::chrono::steady_clock::now() < until) {
        PutStatusText(1, 1, 0x1F, "  Verdex callback verification                     ");
        PutStatusText(1, 23, 0x30, " Caller: Test User   Phone: 555-1234   Baud: 2400  ");
        PutStatusText(1, 24, 0x1F, " Time left: " + std::to_string(turn / 1000) + " ");
        PutStatusText(1, 25, 0x1F, " [F1] Chat  [F2] +time  [F3] -time  [F10] Hang up ");
        if (KeyPressed()) ReadKey();
        Delay(1);
        ++turn;
    }
    std::exit(0);
}

void BM_StatusRowsEveryMillisecondOnATerminal(benchmark::State& state) {
    for (auto _ : state) {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        int master = -1;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        if (pid == 0) StatusLoopOnTerminal();
        // Be the terminal: take whatever it draws until it ends.
        char buffer[8192];
        for (;;) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 1000) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
            siginfo_t ended{};
            if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                ended.si_pid == pid)
                break;  // ended (left to be reaped below, with its resource usage)
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        close(master);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                           usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the status loop did not end normally");
            return;
        }
        bench::ReportFigure(bench::Section::Screen,
                            "status rows of a waiting loop on a terminal, CPU", 100.0 * cpu / wall,
                            "%", bench::AtMost(kStatusLoopLimitPercent));
    }
}
BENCHMARK(BM_StatusRowsEveryMillisecondOnATerminal)->Iterations(1)->Unit(benchmark::kSecond);

// A colour screen of about 2,000 characters as a .CLR file has them: positions, colours,
// clears and text.
std::string AnsiScreen() {
    std::string screen = "\x1b[2J\x1b[1;1H";
    const char* colours[] = {"\x1b[0;1;33;44m", "\x1b[0;36m", "\x1b[1;37;41m", "\x1b[0;32m"};
    for (int row = 1; screen.size() < 2000; ++row) {
        screen += "\x1b[" + std::to_string(row % 21 + 1) + ";5H";
        screen += colours[row % 4];
        screen += "\xC9\xCD\xCD Welcome to the board, row " + std::to_string(row) + " \xCD\xCD\xBB";
        screen += "\x1b[K\r\n";
    }
    return screen + "\x1b[0m";
}

void BM_AnsiScreenThroughTheInterpreter(benchmark::State& state) {
    const std::string screen = AnsiScreen();
    std::string transcript;
    SetTranscriptCapture(&transcript);
    Window(1, 3, 80, 23);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (char c : screen) AnsiLocalChar(c);
        transcript.clear();
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    SetTranscriptCapture(nullptr);
    ResetConsole();
    ResetAnsiState();
    bench::ReportFigure(
        bench::Section::Screen,
        "a " + std::to_string(screen.size()) + "-character ANSI screen through the interpreter",
        elapsed.count() / static_cast<double>(state.iterations()), "ms",
        bench::AtMost(kAnsiScreenLimitMs));
}
BENCHMARK(BM_AnsiScreenThroughTheInterpreter)->Unit(benchmark::kMillisecond);

}  // namespace
