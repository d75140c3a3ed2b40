// Peak resident memory of the setup utility (limit 16 MiB): headless, with keys on standard
// input, and on a terminal (an 80x25 tmux window), where it draws with curses and goes
// through the main menu and two sub-menus before it saves and ends. Both runs go through
// /usr/bin/time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../tests/programs/program_fixture.h"
#include "bench_processes.h"
#include "bench_table.h"

namespace {

using namespace std::chrono_literals;
using bench::Section;

constexpr double kMemoryLimitMib = 16.0;

// Takes KiB, the unit both runs measure in, and divides by 1024: 12288 becomes 12.0 MiB, and the
// limit is met up to 16384.
void Report(const std::string& what, long kib) {
    bench::ReportFigure(Section::Memory, what, kib / 1024.0, "MiB", bench::AtMost(kMemoryLimitMib));
}

// Puts the reason in the figures table as well as in the benchmark's own result. It returns void,
// so the lambdas below can leave with "return Fail(...)".
void Fail(benchmark::State& state, const std::string& what, const std::string& why) {
    bench::ReportMissing(Section::Memory, what, why);
    state.SkipWithError(why.c_str());
}

void BM_SetupHeadless(benchmark::State& state) {
    const std::string what = "vrdxcfg, headless, an edit saved";
    for (auto _ : state) {
        bench::Guarded(state, Section::Memory, what, [&] {
            const programs::TempDir dir;
            // "b" raises the dial attempts; the end of the keys reads as ESC, which saves.
            const bench::MeasuredRun run =
                bench::RunMeasured({programs::BinPath("vrdxcfg")}, dir.Path(), "b");
            // A negative peak stands for no figure, so it must not reach Report, where it would
            // pass as under the limit.
            if (run.exitCode != 0 || run.peakKib < 0)
                return Fail(state, what, "vrdxcfg ended with " + std::to_string(run.exitCode));
            Report(what, run.peakKib);
        });
    }
}
BENCHMARK(BM_SetupHeadless)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SetupOnATerminal(benchmark::State& state) {
    const std::string what = "vrdxcfg, on a terminal (tmux), menus and an edit saved";
    for (auto _ : state) {
        bench::Guarded(state, Section::Memory, what, [&] {
            const programs::TempDir dir;
            // The program's screen fills the terminal, so the peak goes to a file of its own.
            const std::string figure = (dir.Path() / "peak.kib").string();
            bench::TmuxWindow window(dir.Path(), {"/usr/bin/time", "-f", "%M", "-o", figure,
                                                  programs::BinPath("vrdxcfg")});
            if (!window.Started()) return Fail(state, what, "tmux did not start");
            // Each key waits for the text of the step before, so none is sent to a menu not yet
            // drawn. The first step has no key and only awaits the main menu.
            const struct {
                const char* key;
                const char* shows;
            } steps[] = {
                {nullptr, "Make Changes - (A-Z), [ESC]=Quit [?]"},
                {"b", "[B] Dial Attempts      : 06"},
                {"z", "Nuisance Caller Configuration Menu"},
                {"Escape", "Make Changes"},
                {"o", "Modem Configuration Menu"},
                {"Escape", "Make Changes"},
            };
            for (const auto& step : steps) {
                if (step.key) window.SendKeys({step.key});
                if (!window.WaitForScreen(step.shows, 30s))
                    return Fail(state, what, std::string("the screen never showed ") + step.shows);
            }
            window.SendKeys({"Escape"});
            // The figure is written only once the program has ended, so the file is read after
            // this wait.
            if (!window.WaitForEnd(30s)) return Fail(state, what, "vrdxcfg did not end");
            const std::string text = programs::ReadWholeFile(figure);
            // Takes the last run of digits. For "5120\n" last is 3, no non-digit precedes it, and
            // npos + 1 wraps to 0, where atol starts. After a failure the time command writes an
            // "exited with" line too, so a number alone does not prove success.
            const std::size_t last = text.find_last_of("0123456789");
            if (last == std::string::npos || text.find("exited with") != std::string::npos)
                return Fail(state, what, "vrdxcfg failed: " + text);
            Report(what, std::atol(text.c_str() + text.find_last_not_of("0123456789", last) + 1));
        });
    }
}
// One iteration is enough: the figure is a peak, not a time to be averaged.
BENCHMARK(BM_SetupOnATerminal)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
