// The serial driver's own cost on the simulated chip, in this process. Output: 10,000 bytes
// through com_put at 2400 and 9600 bit/s, from the first put until the last byte has left
// the line; the throughput as a ratio to the line rate (ten bits a byte at the programmed
// rate), within 2% either way: lower means the driver leaves the line idle, higher that the
// chip does not pace. Input: from a byte reaching the chip to com_rx_empty turning false,
// median and 99th percentile, each under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench_table.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"
#include "serial/com.h"
#include "support/test_line.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Section;

constexpr int kBytes = 10000;
constexpr int kReceiveSamples = 500;

std::shared_ptr<TestLine> OpenCom1(uint16_t baud) {
    ResetMachine();
    auto line = std::make_shared<TestLine>();
    AttachTestLine(1, line);
    com_install(1);
    com_set_baud(baud);
    com_set_format(0, 1);
    return line;
}

void CloseCom1() {
    com_remove();
    ResetMachine();
}

void BM_ComPutThroughput(benchmark::State& state) {
    const auto baud = static_cast<uint16_t>(state.range(0));
    const std::string what =
        "com_put, 10,000 bytes at " + std::to_string(baud) + " bit/s, throughput / line rate";
    const auto divisor = 115200 / baud;
    const auto lineTime = std::chrono::duration<double>(kBytes * 10.0 * divisor / 115200.0);
    for (auto _ : state) {
        auto line = OpenCom1(baud);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBytes; ++i) com_put(static_cast<uint8_t>('A' + i % 26));
        // The line is idle only once every byte has started and the last has left.
        const bool complete = line->WaitForSent(kBytes, std::chrono::seconds(120));
        WaitTransmitIdle(1, std::chrono::seconds(120));
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        const bool whole = complete && line->Sent().size() == static_cast<std::size_t>(kBytes);
        CloseCom1();
        if (!whole) {
            bench::ReportMissing(Section::Line, what, "bytes were lost");
            state.SkipWithError("bytes were lost");
            return;
        }
        bench::ReportFigure(Section::Line, what, lineTime / elapsed, "",
                            bench::Between(0.99, 1.01));
    }
}
BENCHMARK(BM_ComPutThroughput)->Arg(2400)->Arg(9600)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ReceiveLatency(benchmark::State& state) {
    for (auto _ : state) {
        auto line = OpenCom1(9600);
        std::vector<double> samples;
        for (int i = 0; i < kReceiveSamples; ++i) {
            // A quiet line first, so the byte is not held back by the one before.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const Clock::time_point arrival = Clock::now();
            line->Feed("x");
            while (com_rx_empty()) {
                std::this_thread::yield();  // measuring: the reader must not add a sleep of its own
            }
            samples.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - arrival).count());
            com_get();
        }
        CloseCom1();
        bench::ReportFigure(Section::Line, "byte on the line to com_rx_empty false, median",
                            bench::Percentile(samples, 50), "ms", bench::AtMost(1.0));
        bench::ReportFigure(Section::Line, "byte on the line to com_rx_empty false, 99th pct.",
                            bench::Percentile(samples, 99), "ms", bench::AtMost(1.0));
    }
}
BENCHMARK(BM_ReceiveLatency)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
