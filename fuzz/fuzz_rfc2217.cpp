// The receive side of the RFC 2217 client: whatever a server sends (data, option requests,
// subnegotiations, broken framing, an early close) must reach the chip as the data bytes of
// the stream in order, modem-state notifications as line changes, and the close as every
// line off, without a crash or a hang. The server here is a real loopback socket, so the
// client's own thread and framing across reads are exercised as in a run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "platform/host/line_rfc2217.h"
#include "platform/host/unique_fd.h"
#include "support/line_recorder.h"

namespace {

int Listener(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    port = ntohs(a.sin_port);
    return fd;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
}

// Plain data survives escaping, split at any point.
void CheckRoundTrip(const uint8_t* data, size_t size) {
    const std::string escaped = telnet::Escape(data, size);
    std::string back;
    telnet::Decoder decoder;
    decoder.onData = [&](uint8_t b) { back += char(b); };
    const size_t cut = size ? data[0] % (escaped.size() + 1) : 0;
    decoder.Feed(reinterpret_cast<const uint8_t*>(escaped.data()), cut);
    decoder.Feed(reinterpret_cast<const uint8_t*>(escaped.data()) + cut, escaped.size() - cut);
    FUZZ_CHECK(back == std::string(reinterpret_cast<const char*>(data), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return -1;
    CheckRoundTrip(data, size);

    // What the client must deliver: the stream's data bytes, and one report per notification.
    std::string expected;
    int notifications = 0;
    telnet::Decoder reference;
    reference.onData = [&](uint8_t b) { expected += char(b); };
    reference.onSubnegotiation = [&](uint8_t option, const std::vector<uint8_t>& payload) {
        if (option == telnet::kOptComPort && payload.size() >= 2 &&
            payload[0] == telnet::kNotifyModemState + telnet::kServerOffset)
            ++notifications;
    };
    reference.Feed(data, size);

    static uint16_t port = 0;
    static const int listener = Listener(port);
    std::unique_ptr<LineBackend> line;
    std::thread client([&] { line = OpenRfc2217Line("127.0.0.1:" + std::to_string(port)); });
    // libFuzzer's own timer interrupts system calls now and then.
    UniqueFd server;
    do {
        server.reset(accept(listener, nullptr, nullptr));
    } while (!server && errno == EINTR);
    FUZZ_CHECK(server.valid());
    // Carrier and CTS on, so the client stops waiting for the first state at once.
    WriteAll(server.get(),
             telnet::ComPortSubnegotiation(telnet::kNotifyModemState + telnet::kServerOffset,
                                           {telnet::kStateDcd | telnet::kStateCts}));
    client.join();
    FUZZ_CHECK(line != nullptr);

    support::LineRecorder events;
    line->Start(&events);
    WriteAll(server.get(), std::string(reinterpret_cast<const char*>(data), size));
    // Half-close: the client sees the end of the stream, and its own replies still have
    // somewhere to go.
    shutdown(server.get(), SHUT_WR);
    // The report at Start, one per notification, and the close.
    FUZZ_CHECK(events.WaitUntil([&](const support::LineRecorder::Seen& seen) {
        return seen.reports >= 2 + notifications && seen.received.size() >= expected.size();
    }));
    const support::LineRecorder::Seen seen = events.Snapshot();
    FUZZ_CHECK(seen.received == expected);
    FUZZ_CHECK(seen.reports == 2 + notifications);
    FUZZ_CHECK(seen.last == ModemLines{});
    line->Stop();
    line.reset();
    server.reset();
    return 0;
}
