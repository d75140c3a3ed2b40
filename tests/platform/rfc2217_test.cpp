// The Telnet COM-PORT-OPTION client, against a small server on a loopback
// socket that records what it is told and answers as a modem server would.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/line_notices.h"
#include "platform/host/line_rfc2217.h"
#include "support/line_recorder.h"
#include "support/telnet_reader.h"
#include "support/wait.h"

namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;
// Upper bound for the waits in this file. A wait ends as soon as its condition holds, so the full
// time is spent only when a condition never comes true.
constexpr auto kLongWait = std::chrono::seconds(20);

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(TelnetFraming, DoublesIacInDataAndSubnegotiations) {
    // The literals are split because a hex escape takes every hex digit after it, and the b would
    // be read as part of \xFF.
    EXPECT_EQ(Escape(std::string("a\xFF"
                                 "b")),
              std::string("a\xFF\xFF"
                          "b"));
    EXPECT_EQ(ComPortSubnegotiation(kSetModemStateMask, {0xFF}),
              Str({kIac, kSb, kOptComPort, kSetModemStateMask, 0xFF, 0xFF, kIac, kSe}));
    // The four value bytes are 00 00 FF 01. Only the FF is doubled, so five bytes travel between
    // the command and the closing IAC SE.
    EXPECT_EQ(ComPortSubnegotiation(kSetBaudRate, BigEndian32(0x0000FF01)),
              Str({kIac, kSb, kOptComPort, kSetBaudRate, 0, 0, 0xFF, 0xFF, 1, kIac, kSe}));
}

// Feeds one stream in pieces of every size from one byte to the whole. With pieces of one byte,
// each IAC and the byte that gives it meaning come in separate Feed calls, so the decoder has to
// keep its state between calls.
TEST(TelnetFraming, DecoderSplitsTheStreamAcrossAnyReads) {
    const std::string stream = Str({'A', kIac, kIac, kIac, kDo, kOptComPort, kIac, kSb, kOptComPort,
                                    kNotifyModemState + kServerOffset, 0xFF, 0xFF, kIac, kSe, 'B',
                                    kIac, 241 /* NOP */, 'C'});
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        std::string data;
        std::vector<std::pair<uint8_t, uint8_t>> commands;
        std::vector<Bytes> subs;
        // A fresh decoder for each piece size, so that no state is carried over from the round
        // before.
        Decoder d;
        d.onData = [&](uint8_t b) { data += char(b); };
        d.onCommand = [&](uint8_t verb, uint8_t option) { commands.emplace_back(verb, option); };
        d.onSubnegotiation = [&](uint8_t option, const Bytes& payload) {
            EXPECT_EQ(option, kOptComPort);
            subs.push_back(payload);
        };
        for (size_t i = 0; i < stream.size(); i += chunk) {
            const std::string part = stream.substr(i, chunk);
            d.Feed(reinterpret_cast<const uint8_t*>(part.data()), part.size());
        }
        // The doubled IAC comes out as one FF data byte, and the NOP between B and C leaves no
        // trace in the data or in the commands.
        EXPECT_EQ(data,
                  "A\xFF"
                  "BC")
            << chunk;
        EXPECT_EQ(commands, (std::vector<std::pair<uint8_t, uint8_t>>{{kDo, kOptComPort}}))
            << chunk;
        // The option byte is handed over separately, so the payload starts at the notify code, and
        // its doubled FF has become one.
        EXPECT_EQ(subs, (std::vector<Bytes>{{kNotifyModemState + kServerOffset, 0xFF}})) << chunk;
    }
}

// A subnegotiation past the bound is discarded whole, however long it runs, and the stream
// after its IAC SE goes on as before; one at the bound still arrives.
TEST(TelnetFraming, AnOverlongSubnegotiationIsDiscardedWhole) {
    std::vector<Bytes> subs;
    std::string data;
    Decoder d;
    d.onData = [&](uint8_t b) { data += char(b); };
    d.onSubnegotiation = [&](uint8_t, const Bytes& payload) { subs.push_back(payload); };
    const auto feed = [&](const std::string& bytes) {
        d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    feed(Str({kIac, kSb, kOptComPort}));
    const std::string filler(1 << 16, 'x');
    for (int i = 0; i < 256; ++i) feed(filler);  // 16 MiB inside one subnegotiation
    feed(Str({kIac, kSe}) + "after");
    feed(Str({kIac, kSb}) + std::string(kMaxSubnegotiation, 'y') + Str({kIac, kSe}));
    feed(Str({kIac, kSb}) + std::string(kMaxSubnegotiation + 1, 'z') + Str({kIac, kSe}) + "!");
    EXPECT_EQ(data, "after!");
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0], Bytes(kMaxSubnegotiation - 1, 'y'));
}

// A COM port server that takes one connection at a time, as often as it is called, and
// records what the latest one is told.
class FakeServer {
public:
    explicit FakeServer(bool agree = true, uint8_t state = kStateDcd | kStateCts)
        : agree_(agree), state_(state) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(listen_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeServer() {
        Close();
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        if (thread_.joinable()) thread_.join();
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    void Send(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        if (conn_ >= 0) (void)!write(conn_, bytes.data(), bytes.size());
    }
    void SendState(uint8_t state) {
        Send(ComPortSubnegotiation(kNotifyModemState + kServerOffset, {state}));
    }
    void Close() {
        std::lock_guard lock(mutex_);
        if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
    }
    // Waits until pred(raw bytes, subnegotiation payloads, data) holds.
    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLongWait, [&] { return pred(raw_, subs_, data_); });
    }
    int Connections() {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    // The modem state the next connections are told.
    void SetState(uint8_t state) {
        std::lock_guard lock(mutex_);
        state_ = state;
    }
    // Waits until the count-th connection has come and been closed again.
    bool WaitClosed(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kLongWait,
                                 [&] { return connections_ >= count && conn_ < 0; });
    }
    // True when a further connection comes within the wait.
    bool ConnectedAgainWithin(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, wait, [&] { return connections_ > 1; });
    }
    static bool Has(const std::vector<Bytes>& subs, const Bytes& payload) {
        for (const Bytes& s : subs) {
            if (s == payload) return true;
        }
        return false;
    }

private:
    void Serve() {
        for (;;) {
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            ServeOne(fd);
        }
    }

    void ServeOne(int fd) {
        {
            std::lock_guard lock(mutex_);
            conn_ = fd;
            ++connections_;
            raw_.clear();
            data_.clear();
            subs_.clear();
            changed_.notify_all();
        }
        // The client's stream is read with the tests' own reader, not the codec under test.
        testing_telnet::TelnetReader d;
        d.onData = [&](uint8_t b) { data_ += char(b); };
        d.onCommand = [&](uint8_t verb, uint8_t option) {
            if (verb == kWill && option == kOptComPort && agree_) {
                const std::string reply = Command(kDo, kOptComPort);
                (void)!write(fd, reply.data(), reply.size());
            }
        };
        d.onSubnegotiation = [&](const Bytes& body) {
            if (body.empty() || body[0] != kOptComPort) return;
            const Bytes payload(body.begin() + 1, body.end());
            subs_.push_back(payload);
            if (payload.size() == 2 && payload[0] == kSetModemStateMask) {
                const std::string reply =
                    ComPortSubnegotiation(kNotifyModemState + kServerOffset, {state_});
                (void)!write(fd, reply.data(), reply.size());
            }
        };
        char buffer[512];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            std::lock_guard lock(mutex_);
            raw_.append(buffer, size_t(got));
            d.Feed(buffer, size_t(got));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        close(fd);
        conn_ = -1;
        changed_.notify_all();
    }

    bool agree_;
    uint8_t state_;
    int connections_ = 0;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int conn_ = -1;
    // The bytes as they arrived, with IACs still doubled; data_ and subs_ hold what the reader
    // made of them.
    std::string raw_;
    std::string data_;
    std::vector<Bytes> subs_;
};

using support::LineRecorder;

TEST(Rfc2217Line, AsksForEveryModemLineAndWaitsForTheFirstState) {
    FakeServer server;
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    EXPECT_EQ(events.Log(), "L11") << "the first state is known when the line opens";
    // The mask of 255 goes out with its IAC doubled.
    EXPECT_TRUE(server.WaitFor([](const std::string& raw, auto&, auto&) {
        return raw.find(Str({kIac, kSb, kOptComPort, kSetModemStateMask, 0xFF, 0xFF, kIac, kSe})) !=
               std::string::npos;
    }));
    EXPECT_TRUE(server.WaitFor([](const std::string& raw, auto&, auto&) {
        return raw.find(Command(kWill, kOptBinary)) != std::string::npos &&
               raw.find(Command(kDo, kOptBinary)) != std::string::npos;
    }));
    line->Stop();
}

TEST(Rfc2217Line, SendsSpeedFrameAndControlLines) {
    FakeServer server;
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    line->SetLineSettings({2400, 7, 'E', 2});
    line->SetLineSettings({255, 7, 'E', 2});  // a rate with an IAC byte in it
    line->SetControlLines(false, true);
    line->SetControlLines(true, false);
    // 2400 is 0x0960, hence 0, 0, 9, 0x60. The rate of 255 shows a single FF here because the
    // reader has undone the doubling. The first control argument is DTR and the second RTS. Has
    // looks for presence only, not for order or count.
    EXPECT_TRUE(server.WaitFor([](auto&, const std::vector<Bytes>& subs, auto&) {
        return FakeServer::Has(subs, {kSetBaudRate, 0, 0, 0x09, 0x60}) &&
               FakeServer::Has(subs, {kSetDataSize, 7}) &&
               FakeServer::Has(subs, {kSetParity, kParityEven}) &&
               FakeServer::Has(subs, {kSetStopSize, 2}) &&
               FakeServer::Has(subs, {kSetBaudRate, 0, 0, 0, 0xFF}) &&
               FakeServer::Has(subs, {kSetControl, kControlDtrOff}) &&
               FakeServer::Has(subs, {kSetControl, kControlDtrOn}) &&
               FakeServer::Has(subs, {kSetControl, kControlRtsOff});
    }));
}

TEST(Rfc2217Line, DataWithFFSurvivesBothWaysAndKeepsItsPlaceBeforeAStateChange) {
    FakeServer server;
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    const std::string out = std::string("\xFF\x00\xFF\xFF", 4) + "ATH\r";
    for (char ch : out) line->SendByte(uint8_t(ch));
    EXPECT_TRUE(server.WaitFor([&](auto&, auto&, const std::string& data) { return data == out; }));

    server.Send(Escape(std::string("\xFF"
                                   "NO CARRIER")) +
                ComPortSubnegotiation(kNotifyModemState + kServerOffset, {kStateCts}));
    EXPECT_TRUE(events.WaitLog("L11D\xFFNO CARRIERL01")) << events.Log();
}

// A connection that closes in a call reads as every line off at once, and is opened again
// like any other: the port server may be back while the call goes on.
TEST(Rfc2217Line, ClosedConnectionIsCarrierAndCtsOffUntilOpenedAgain) {
    FakeServer server;
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    TakeLineNotices();
    server.Close();
    EXPECT_TRUE(events.WaitLog("L11L00")) << events.Log();
    line->SendByte('x');  // lost quietly
    EXPECT_TRUE(server.ConnectedAgainWithin(kLongWait));
    EXPECT_TRUE(events.WaitLog("L11L00L11")) << events.Log();
    // Nothing sent while it was gone reaches the new connection.
    line->SendByte('y');
    EXPECT_TRUE(server.WaitFor([](auto&, auto&, const std::string& data) { return data == "y"; }));
    line->Stop();
}

// Without a call up (no carrier: the door is dialling) a closed connection is opened again,
// and the new one is told the frame and the control lines the chip has.
TEST(Rfc2217Line, ConnectionClosedWithoutACallIsOpenedAgain) {
    FakeServer server(true, kStateCts);
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    line->SetLineSettings({2400, 8, 'N', 1});
    line->SetControlLines(true, false);
    ASSERT_TRUE(server.WaitFor([](auto&, const std::vector<Bytes>& subs, auto&) {
        return FakeServer::Has(subs, {kSetControl, kControlRtsOff});
    }));
    server.Close();
    EXPECT_TRUE(events.WaitLog("L01L00L01")) << events.Log();
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_TRUE(server.WaitFor([](auto&, const std::vector<Bytes>& subs, auto&) {
        return FakeServer::Has(subs, {kSetModemStateMask, 0xFF}) &&
               FakeServer::Has(subs, {kSetBaudRate, 0, 0, 0x09, 0x60}) &&
               FakeServer::Has(subs, {kSetDataSize, 8}) &&
               FakeServer::Has(subs, {kSetControl, kControlDtrOn}) &&
               FakeServer::Has(subs, {kSetControl, kControlRtsOff});
    }));
    // The new connection carries the door's bytes.
    line->SendByte('A');
    EXPECT_TRUE(server.WaitFor([](auto&, auto&, const std::string& data) { return data == "A"; }));
    line->Stop();
}

// The old connection closed before its carrier was reported, and the new one shows the
// call up: the carrier is the line's (in a call the call goes on; while dialling it is the
// callee's). The outage and its end are posted as notices, naming the line.
TEST(Rfc2217Line, ConnectionOpenedAgainIntoACallReportsItsCarrier) {
    FakeServer server(true, kStateCts);
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    LineRecorder events;
    line->Start(&events);
    TakeLineNotices();
    server.SetState(kStateDcd | kStateCts);
    server.Close();
    EXPECT_TRUE(events.WaitLog("L01L00L11")) << events.Log();
    EXPECT_EQ(server.Connections(), 2);
    std::vector<std::string> notices;
    ASSERT_TRUE(support::WaitUntil(
        [&] {
            for (std::string& n : TakeLineNotices()) notices.push_back(std::move(n));
            return notices.size() >= 2;
        },
        kLongWait, std::chrono::milliseconds(5)));
    EXPECT_THAT(notices[0], ::testing::HasSubstr("rfc2217://" + server.Address() + " lost"));
    EXPECT_THAT(notices[1], ::testing::HasSubstr(" back after "));
    EXPECT_THAT(notices[1], ::testing::HasSubstr("carrier on"));
    for (const std::string& n : notices) EXPECT_LT(n.size(), 80u) << n;
    line->Stop();
}

TEST(Rfc2217Line, ServerThatNeverReportsLeavesTheLinesOff) {
    FakeServer server(false);
    const auto start = std::chrono::steady_clock::now();
    auto line = OpenRfc2217Line(server.Address());
    ASSERT_NE(line, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLongWait);
    LineRecorder events;
    line->Start(&events);
    EXPECT_EQ(events.Log(), "L00");
}

TEST(Rfc2217Line, AddressesThatCannotBeReachedOpenNothing) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 finds a free port, and closing the probe frees it again, so a connection
    // to it is refused.
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);  // nobody listens there now
    // One refused port, then three malformed addresses: no colon, an empty host and a bracket that
    // is never closed.
    for (const std::string& address :
         {"127.0.0.1:" + std::to_string(ntohs(a.sin_port)), std::string("nocolon"),
          std::string(":23"), std::string("[::1")}) {
        // Declared inside the loop, so that a message from one address cannot satisfy the check
        // for the next.
        std::string error;
        EXPECT_EQ(OpenRfc2217Line(address, &error), nullptr) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
}

}  // namespace
