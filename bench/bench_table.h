// The one table verdex_bench prints: every benchmark hands its figures here, each with the
// limit it is measured against, and the program's main prints them by section once every
// benchmark has run, with OK or OVER beside each.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

namespace bench {

// The table's sections, in the order they are printed.
enum class Section {
    Waiting,  // CPU of a door that waits
    Echo,     // a caller's byte to its echo
    Line,     // the serial driver on its own
    Upkeep,   // the trashcan list's upkeep programs
    Memory,   // peak resident memory of each program
    Screen,   // the local screen
    Failed,   // benchmarks that could not run
};

// What a figure may be: at most high, or between low and high. NaN: no bound on that side.
struct Limit {
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();
    bool Bounded() const { return !std::isnan(low) || !std::isnan(high); }
    bool Holds(double value) const {
        return (std::isnan(low) || value >= low) && (std::isnan(high) || value <= high);
    }
};
inline Limit AtMost(double high) {
    return Limit{std::numeric_limits<double>::quiet_NaN(), high};
}
inline Limit Between(double low, double high) {
    return Limit{low, high};
}
inline Limit NoLimit() {
    return Limit{};
}

// Sets the figure named what (a later report of the same name replaces it: Google Benchmark
// may call a benchmark more than once while it settles the iteration count).
void ReportFigure(Section section, const std::string& what, double value, const std::string& unit,
                  Limit limit);
// A figure that could not be taken: its row says why and counts as a failure.
void ReportMissing(Section section, const std::string& what, const std::string& why);
// The value of a figure reported earlier in this run; NaN when there is none.
double FigureValue(const std::string& what);

// Runs body; what it throws (a program that would not start, a file that cannot be made)
// becomes the failure of the figure what, and the benchmarks after it still run.
template <typename Body>
void Guarded(benchmark::State& state, Section section, const std::string& what, Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        ReportMissing(section, what, e.what());
        state.SkipWithError(e.what());
    }
}

// The p-th percentile (0..100) of samples by nearest rank; NaN for no samples.
double Percentile(std::vector<double> samples, double p);

}  // namespace bench
