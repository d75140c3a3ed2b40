// A hostile port server against the door's receive side, in this process: the RFC 2217 line
// on COM1's chip, nobody reading RBR, a server that first sends a 1 GiB subnegotiation that
// closes only at its end and then 400 MiB of data as fast as the loopback takes it. The
// figure is the largest resident memory of the process seen while the line takes it all in,
// under 64 MB: the subnegotiation is discarded whole, the queue behind RBR keeps its bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_table.h"
#include "platform/host/telnet_codec.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"

namespace {

using bench::Section;

constexpr std::size_t kSubnegotiationBytes = std::size_t(1) << 30;
constexpr std::size_t kDataBytes = std::size_t(400) << 20;

// Resident memory of this process in MB, from /proc.
double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Sends count bytes of filler in blocks of one MiB.
bool SendFiller(int fd, std::size_t count) {
    const std::string block(std::size_t(1) << 20, 'x');
    for (std::size_t sent = 0; sent < count; sent += block.size())
        if (!SendAll(fd, block)) return false;
    return true;
}

void BM_HostilePortServerMemory(benchmark::State& state) {
    const std::string what = "door's receive side, 1 GiB subnegotiation + 400 MiB flood, peak RSS";
    for (auto _ : state) {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            bench::ReportMissing(Section::Memory, what, "no loopback socket");
            state.SkipWithError("no loopback socket");
            return;
        }
        std::atomic<bool> done{false}, whole{false};
        std::thread server([&] {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                using namespace telnet;
                const std::string head = ComPortSubnegotiation(kNotifyModemState + kServerOffset,
                                                               {kStateDcd | kStateCts}) +
                                         std::string{char(kIac), char(kSb), char(kOptComPort)};
                whole = SendAll(fd, head) && SendFiller(fd, kSubnegotiationBytes) &&
                        SendAll(fd, std::string{char(kIac), char(kSe)}) &&
                        SendFiller(fd, kDataBytes);
                close(fd);
            }
            done = true;
        });

        ResetMachine();
        std::string error;
        std::shared_ptr<LineBackend> line =
            OpenLine("rfc2217://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), &error);
        double peak = ResidentMb();
        if (line) {
            AttachTestLine(1, line);
            // Measuring: the memory is looked at while the flood runs, ten times a second.
            while (!done) {
                peak = std::max(peak, ResidentMb());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        server.join();
        close(listener);
        const std::size_t queued = ReceiveQueueLength(1);
        ResetMachine();
        if (!line || !whole) {
            bench::ReportMissing(Section::Memory, what, line ? "the flood was cut" : error);
            state.SkipWithError("the flood did not run");
            return;
        }
        if (queued > kReceiveQueueLimit) {
            bench::ReportMissing(Section::Memory, what, "the receive queue passed its bound");
            state.SkipWithError("the receive queue passed its bound");
            return;
        }
        bench::ReportFigure(Section::Memory, what, peak, "MB", bench::AtMost(64));
    }
}
BENCHMARK(BM_HostilePortServerMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
