// The door's character output, in this process, on the simulated 8250: a display file shown
// with ShowDisplayFile (every character through SendChar, its 1 ms pause and com_put) at
// 2400, 9600, 19200, 38400 and 57600 bit/s. Figures:
// - throughput from the first byte on the line to the last, as a ratio to what the pacing
//   allows: the line rate (ten bits a byte) or 1,000 characters a second, whichever is less;
//   limit at least 0.95;
// - how often the door's own thread woke up (voluntary context switches) per character it
//   sent; limit 1.5. The wake-ups of the whole process (the interrupt, chip and line threads
//   too) are shown beside it for reference.
// The file holds about 15 s of output at each rate; the paging pauses are answered by keys
// typed ahead on the local keyboard.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/programs/program_fixture.h"
#include "bench_table.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keys.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "serial/com.h"
#include "support/test_line.h"
#include "terminal/ansi.h"
#include "terminal/dialogue.h"
#include "terminal/display_file.h"
#include "terminal/timers.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Section;

constexpr double kSecondsOfOutput = 15;
constexpr double kMaxCharsPerSecond = 1000;  // one character a millisecond at most

// Lines of 79 characters with CR LF, about bytes in all.
std::string DisplayText(std::size_t bytes) {
    std::string text;
    for (int n = 0; text.size() < bytes; ++n) {
        std::string line = "Line " + std::to_string(n) + " ";
        while (line.size() < 79) line.push_back(static_cast<char>('A' + line.size() % 26));
        text += line + "\r\n";
    }
    return text;
}

long Wakeups(int who) {
    rusage r{};
    getrusage(who, &r);
    return r.ru_nvcsw;
}

void BM_DisplayFileOutput(benchmark::State& state) {
    const auto baud = static_cast<uint32_t>(state.range(0));
    const std::string rate = std::to_string(baud) + " bit/s";
    const std::string what = "display file at " + rate + ", throughput / min(line rate, 1,000 cps)";
    const double allowed = std::min(baud / 10.0, kMaxCharsPerSecond);
    for (auto _ : state) {
        bench::Guarded(state, Section::Line, what, [&] {
            const programs::TempDir dir;
            const std::size_t size = static_cast<std::size_t>(allowed * kSecondsOfOutput);
            programs::WriteWholeFile(dir.Path() / "SCREEN.MSG", DisplayText(size));

            ResetMachine();
            auto line = std::make_shared<TestLine>();
            AttachTestLine(1, line);
            ResetDoorState();
            DoorState& door = Door();
            door.StartDirectory = dir.Path().string();
            PresetDoorState();
            door.ComPortNumber = 1;
            door.Baud = static_cast<uint16_t>(baud);
            door.TimeoutSeconds = 600;
            door.MinutesAllowed = 60;
            door.StartTime = door.LastActivity = NowSeconds();
            LineCount() = 0;
            ResetConsole();
            ResetAnsiState();
            std::string transcript;
            SetTranscriptCapture(&transcript);
            UseScriptedKeyboard();
            ClearKeyboard();
            for (std::size_t i = 0; i < size / 80 / 20 + 4; ++i) QueueKey(KeyWordForChar(' '));
            com_install(1);
            com_set_baud(static_cast<uint16_t>(baud));
            com_set_format(0, 1);

            const long threadBefore = Wakeups(RUSAGE_THREAD);
            const long processBefore = Wakeups(RUSAGE_SELF);
            ShowDisplayFile((dir.Path() / "SCREEN").string());
            const long threadWakes = Wakeups(RUSAGE_THREAD) - threadBefore;
            const long processWakes = Wakeups(RUSAGE_SELF) - processBefore;
            WaitTransmitIdle(1, std::chrono::seconds(30));
            const auto times = line->SendTimes();
            const std::size_t sent = times.size();
            com_remove();
            ResetMachine();
            SetTranscriptCapture(nullptr);
            ClearKeyboard();

            if (sent < size) {
                bench::ReportMissing(Section::Line, what, "bytes were lost");
                state.SkipWithError("bytes were lost");
                return;
            }
            const double seconds =
                std::chrono::duration<double>(times.back() - times.front()).count();
            const double cps = static_cast<double>(sent - 1) / seconds;
            bench::ReportFigure(Section::Line, what, cps / allowed, "", bench::Between(0.95, 1.02));
            bench::ReportFigure(Section::Line,
                                "display file at " + rate + ", door's wake-ups a character",
                                static_cast<double>(threadWakes) / sent, "", bench::AtMost(1.5));
            bench::ReportFigure(Section::Line,
                                "display file at " + rate + ", all threads' wake-ups a character",
                                static_cast<double>(processWakes) / sent, "", bench::NoLimit());
        });
    }
}
BENCHMARK(BM_DisplayFileOutput)
    ->Arg(2400)
    ->Arg(9600)
    ->Arg(19200)
    ->Arg(38400)
    ->Arg(57600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
