// What the door's waits cost. Idle: the real verdex on a modemsim line, waiting at "Press any
// Key to Continue", may use at most 2% of one core (value: percent of a core over 10 s).
// Echo: a character the caller types during a line entry is echoed back onto the line within
// 5 ms (in milliseconds, on a 57600 bit/s test line).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "../tests/programs/program_fixture.h"
#include "door/door_state.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/uart.h"
#include "serial/com.h"
#include "terminal/dialogue.h"
#include "terminal/status_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// User and system time of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_DoorIdleAtPausePrompt(benchmark::State& state) {
    double percent = 0;
    for (auto _ : state) {
        programs::ModemSim modem({"--call-silent"});
        programs::Board board(modem.Url());
        auto door = board.StartDoor({"2400", "60", "2", "1", "1"});
        if (!door->WaitForOutput("Press any Key to Continue", std::chrono::seconds(60))) {
            state.SkipWithError("the door never reached the pause");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // past the title's output
        const double before = CpuSeconds(door->Pid());
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = CpuSeconds(door->Pid()) - before;
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
        percent = used / elapsed.count() * 100.0;
        door->Signal(SIGTERM);
        door->Wait(std::chrono::seconds(30));
    }
    state.counters["value"] = percent;
    state.counters["limit"] = 2.0;
}
BENCHMARK(BM_DoorIdleAtPausePrompt)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CallerEchoLatency(benchmark::State& state) {
    std::string screen;
    SetTranscriptCapture(&screen);  // the local copy must not mix with the report
    UseScriptedKeyboard();
    auto line = std::make_shared<TestLine>();
    AttachTestLine(1, line);
    com_install(1);
    com_set_baud(57600);
    com_set_format(0, 1);
    DoorState& door = Door();
    door.ComPortNumber = 1;
    door.Baud = 57600;
    door.TimeoutSeconds = 3600;
    door.MinutesAllowed = 450;
    door.StartTime = door.LastActivity = NowSeconds();

    std::atomic<bool> stop{false};
    std::thread dialogue([&] {
        RunProgram([&] {
            while (!stop) ReadPassword("");
        });
    });
    std::size_t sent = 0;
    int typed = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const Clock::time_point typedAt = Clock::now();
        line->Feed(typed == 15 ? "\r" : "x");
        const bool echoed = line->WaitForSent(sent + 1, std::chrono::seconds(5));
        const std::chrono::duration<double> latency = Clock::now() - typedAt;
        if (!echoed) {
            state.SkipWithError("no echo");
            break;
        }
        state.SetIterationTime(latency.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the line break behind Enter
        sent = line->Sent().size();
        typed = (typed + 1) % 16;
    }
    state.counters["limit"] = 5;
    stop = true;
    line->SetCarrier(false);  // ends the entry with a lost carrier
    dialogue.join();
    com_remove();
    DetachComChip(1);
    SetTranscriptCapture(nullptr);
}
BENCHMARK(BM_CallerEchoLatency)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
