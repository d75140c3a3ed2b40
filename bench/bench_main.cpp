// verdex_bench's main: runs the benchmarks Google Benchmark has registered (its own command
// line options apply, --benchmark_filter among them), tells on standard error which one is
// running, and prints the table of figures and limits on standard output. Exits 1 when a
// figure is over its limit or could not be taken.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench_table.h"

namespace bench {
namespace {

struct Figure {
    Section section;
    std::string what;
    double value = 0;
    std::string unit;
    Limit limit;
    std::string missing;  // why the figure could not be taken; empty when it was
};

std::mutex g_mutex;
std::vector<Figure>& Figures() {
    static std::vector<Figure> figures;
    return figures;
}

void Store(Figure figure) {
    std::lock_guard lock(g_mutex);
    auto& figures = Figures();
    const auto same = std::find_if(figures.begin(), figures.end(),
                                   [&](const Figure& f) { return f.what == figure.what; });
    if (same != figures.end())
        *same = std::move(figure);
    else
        figures.push_back(std::move(figure));
}

// Whether a figure already says why it could not be taken for this reason.
bool AlreadyMissing(const std::string& why) {
    std::lock_guard lock(g_mutex);
    return std::any_of(Figures().begin(), Figures().end(),
                       [&](const Figure& f) { return f.missing == why; });
}

const char* SectionTitle(Section section) {
    switch (section) {
        case Section::Waiting:
            return "CPU of a waiting door (percent of one core over 10 s)";
        case Section::Echo:
            return "A caller's key to its echo, through modemsim and the real door";
        case Section::Line:
            return "The serial driver on the simulated 8250";
        case Section::Upkeep:
            return "Trashcan list upkeep, headless (fastest run)";
        case Section::Memory:
            return "Peak resident memory";
        case Section::Screen:
            return "The local screen";
        case Section::Failed:
            return "Benchmarks that could not run";
    }
    return "";
}

// Three significant digits or so, never in exponent form.
std::string Number(double v) {
    char text[64];
    const double a = v < 0 ? -v : v;
    std::snprintf(text, sizeof text,
                  a >= 100  ? "%.0f"
                  : a >= 10 ? "%.1f"
                  : a >= 1  ? "%.2f"
                            : "%.3f",
                  v);
    return text;
}

std::string WithUnit(const std::string& number, const std::string& unit) {
    return unit.empty() ? number : number + " " + unit;
}

// A limit as it was set: 2, 0.98, 3000, without trailing zeros.
std::string Bound(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string LimitText(const Figure& f) {
    if (std::isnan(f.limit.low) && std::isnan(f.limit.high)) return "-";
    if (std::isnan(f.limit.low)) return "<= " + WithUnit(Bound(f.limit.high), f.unit);
    if (std::isnan(f.limit.high)) return ">= " + WithUnit(Bound(f.limit.low), f.unit);
    return WithUnit(Bound(f.limit.low) + " .. " + Bound(f.limit.high), f.unit);
}

std::string MachineLine() {
    std::string model = "unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::ostringstream out;
    out << date << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " x " << model << ", load average "
        << (load.empty() ? "?" : load) << " at the start";
    return out.str();
}

// Tells on standard error how far the run is, and turns a benchmark that failed into a row.
class ProgressReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            if (run.error_occurred) {
                std::cerr << "  " << name << ": FAILED: " << run.error_message << std::endl;
                if (!AlreadyMissing(run.error_message))
                    ReportMissing(Section::Failed, name, run.error_message);
            } else {
                std::cerr << "  " << name << ": done" << std::endl;
            }
        }
    }
};

// Prints the table; answers whether every figure was taken and is inside its limit.
bool PrintTable(const std::string& machine) {
    constexpr int kWhat = 60, kMeasured = 14, kLimit = 16;
    bool allGood = true;
    std::printf("Verdex benchmarks, %s\n", machine.c_str());
#ifndef NDEBUG
    // The limits are meant for the release build that scripts/bench makes.
    std::printf("Not a release build: these figures do not count against the limits.\n");
#endif
    std::printf("\n");
    std::printf("%-*s %*s %*s  %s\n", kWhat, "Figure", kMeasured, "Measured", kLimit, "Limit",
                "Verdict");
    for (Section section : {Section::Waiting, Section::Echo, Section::Line, Section::Upkeep,
                            Section::Memory, Section::Screen, Section::Failed}) {
        bool titled = false;
        for (const Figure& f : Figures()) {
            if (f.section != section) continue;
            if (!titled) std::printf("\n%s\n", SectionTitle(section));
            titled = true;
            if (!f.missing.empty()) {
                std::printf("  %-*s %*s %*s  FAILED: %s\n", kWhat - 2, f.what.c_str(), kMeasured,
                            "-", kLimit, LimitText(f).c_str(), f.missing.c_str());
                allGood = false;
                continue;
            }
            const char* verdict = !f.limit.Bounded() ? "-" : f.limit.Holds(f.value) ? "OK" : "OVER";
            if (f.limit.Bounded() && !f.limit.Holds(f.value)) allGood = false;
            std::printf("  %-*s %*s %*s  %s\n", kWhat - 2, f.what.c_str(), kMeasured,
                        WithUnit(Number(f.value), f.unit).c_str(), kLimit, LimitText(f).c_str(),
                        verdict);
        }
    }
    std::printf("\n%s\n", allGood ? "Every figure is inside its limit."
                                  : "Some figures are OVER their limits or FAILED.");
    return allGood;
}

}  // namespace

void ReportFigure(Section section, const std::string& what, double value, const std::string& unit,
                  Limit limit) {
    Store(Figure{section, what, value, unit, limit, {}});
}

void ReportMissing(Section section, const std::string& what, const std::string& why) {
    Store(Figure{section, what, 0, {}, NoLimit(), why.empty() ? "not measured" : why});
}

double FigureValue(const std::string& what) {
    std::lock_guard lock(g_mutex);
    for (const Figure& f : Figures())
        if (f.what == what && f.missing.empty()) return f.value;
    return std::numeric_limits<double>::quiet_NaN();
}

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(samples.begin(), samples.end());
    // Nearest rank: the smallest sample with at least p percent of the samples at or below it.
    std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * samples.size()));
    rank = std::clamp<std::size_t>(rank, 1, samples.size());
    return samples[rank - 1];
}

}  // namespace bench

int main(int argc, char** argv) {
    const std::string machine = bench::MachineLine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    bench::ProgressReporter progress;
    std::cerr << "verdex_bench: running the benchmarks (a few minutes)" << std::endl;
    benchmark::RunSpecifiedBenchmarks(&progress);
    benchmark::Shutdown();
    return bench::PrintTable(machine) ? 0 : 1;
}
