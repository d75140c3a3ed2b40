// The serial driver's own cost on the simulated chip. Output: 10,000 bytes
// through com_put at 2400 and 9600 bit/s must leave the line within 2% of the
// line's own time for them (value: the overshoot in percent). Input: from a
// byte reaching the chip to com_rx_empty turning false, under 1 ms on average
// (in microseconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/pc.h"
#include "platform/uart.h"
#include "serial/com.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBytes = 10000;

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
    const auto divisor = 115200 / baud;
    // Ten bits a byte at the programmed rate.
    const auto lineTime = std::chrono::duration<double>(kBytes * 10.0 * divisor / 115200.0);
    double overshoot = 0;
    for (auto _ : state) {
        auto line = OpenCom1(baud);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBytes; ++i) com_put(static_cast<uint8_t>('A' + i % 26));
        // The line is idle only once every byte has started and the last has left.
        const bool complete = line->WaitForSent(kBytes, std::chrono::seconds(120));
        WaitTransmitIdle(1, std::chrono::seconds(120));
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        overshoot = (elapsed / lineTime - 1.0) * 100.0;
        if (!complete || line->Sent().size() != kBytes) state.SkipWithError("bytes were lost");
        CloseCom1();
    }
    state.counters["value"] = overshoot;
    state.counters["limit"] = 2.0;
}
BENCHMARK(BM_ComPutThroughput)
    ->Arg(2400)
    ->Arg(9600)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ReceiveLatency(benchmark::State& state) {
    auto line = OpenCom1(9600);
    for (auto _ : state) {
        // A quiet line first, so the byte is not held back by the one before.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const Clock::time_point arrival = Clock::now();
        line->Feed("x");
        while (com_rx_empty()) {
            std::this_thread::yield();  // measuring: the reader must not add a sleep of its own
        }
        const std::chrono::duration<double> latency = Clock::now() - arrival;
        state.SetIterationTime(latency.count());
        com_get();
    }
    state.counters["limit"] = 1000;
    CloseCom1();
}
BENCHMARK(BM_ReceiveLatency)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
