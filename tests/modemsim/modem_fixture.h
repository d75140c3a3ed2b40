// A modem running on its own thread, and a small RFC 2217 client that plays the door.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modemsim/modem_server.h"
#include "platform/host/telnet_codec.h"
#include "support/files.h"
#include "support/telnet_reader.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace modemsim {

// A fresh directory of this process's own for phone books, scripts and received files, so
// that test runs side by side never share one; removed with its contents at the end.
struct ScratchDir {
    explicit ScratchDir(const std::string& name) : dir("modemsim_" + name), path(dir.Path()) {}
    const support::TempDir dir;
    const std::filesystem::path path;
};

inline int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads a socket into a growing record until a condition holds or a generous time has passed.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    virtual ~Peer() { Close(); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Reads whatever comes within ms; false when the connection was closed.
    bool Pump(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return true;
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            closed_ = true;
            reset_ = n < 0 && errno == ECONNRESET;
            return false;
        }
        raw_.append(buffer, size_t(n));
        Received(buffer, size_t(n));
        return true;
    }
    bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (closed_ || std::chrono::steady_clock::now() > until) return done();
            Pump(50);
        }
        return true;
    }
    bool closed() const { return closed_; }
    // The connection ended with a reset rather than the end of the stream.
    bool reset() const { return reset_; }
    const std::string& raw() const { return raw_; }

protected:
    virtual void Received(const char*, size_t) {}
    int fd_;
    bool closed_ = false;
    bool reset_ = false;
    std::string raw_;
};

// The door's end: Telnet decoded into data and COM-PORT-OPTION answers.
class DoorClient : public Peer {
public:
    explicit DoorClient(uint16_t port) : Peer(ConnectLoopback(port)) {
        reader_.onData = [this](uint8_t b) { data += char(b); };
        reader_.onSubnegotiation = [this](const std::vector<uint8_t>& p) {
            if (p.size() >= 3 && p[0] == telnet::kOptComPort) {
                if (p[1] == telnet::kNotifyModemState + telnet::kServerOffset)
                    states.push_back(p[2]);
                answers.push_back(std::vector<uint8_t>(p.begin() + 1, p.end()));
            }
        };
    }
    // What a door's client sends first: its options and the modem-state mask.
    void Hello() {
        Send(telnet::Command(telnet::kWill, telnet::kOptBinary) +
             telnet::Command(telnet::kDo, telnet::kOptBinary) +
             telnet::Command(telnet::kWill, telnet::kOptComPort) +
             telnet::Subnegotiation(telnet::kOptComPort, telnet::kSetModemStateMask, {0xFF}));
    }
    void Control(uint8_t value) {
        Send(telnet::Subnegotiation(telnet::kOptComPort, telnet::kSetControl, {value}));
    }
    void Type(const std::string& text) { Send(telnet::Escape(text)); }
    bool WaitData(const std::string& text, int seconds = 20) {
        return WaitFor([&] { return data.find(text) != std::string::npos; }, seconds);
    }
    bool WaitState(uint8_t bits, bool on) {
        return WaitFor([&] { return !states.empty() && bool(states.back() & bits) == on; });
    }
    bool connected() const { return fd_ >= 0; }

    std::string data;
    std::vector<uint8_t> states;
    std::vector<std::vector<uint8_t>> answers;  // command + 100, then its values

private:
    void Received(const char* bytes, size_t n) override { reader_.Feed(bytes, n); }
    testing_telnet::TelnetReader reader_;
};

class ModemFixture : public testing::Test {
protected:
    void Start(ServerConfig config) {
        static int count = 0;
        logPath_ = testing::TempDir() + "/modemsim_log_" + std::to_string(getpid()) + "_" +
                   std::to_string(++count) + ".txt";
        logFile_ = std::fopen(logPath_.c_str(), "w");
        ASSERT_NE(logFile_, nullptr);
        log_ = std::make_unique<EventLog>(logFile_);
        server_ = std::make_unique<ModemServer>(std::move(config), *log_);
        std::string error;
        ASSERT_TRUE(server_->Listen(error)) << error;
        thread_ = std::thread([this] { exitCode_ = server_->Run(); });
    }
    // Ends the modem's loop; its answer.
    int Finish() {
        if (thread_.joinable()) {
            server_->Stop();
            thread_.join();
        }
        return exitCode_;
    }
    void TearDown() override {
        Finish();
        server_.reset();
        if (HasFailure()) std::fprintf(stderr, "modem log:\n%s", Log().c_str());
        if (logFile_) std::fclose(logFile_);
        std::remove(logPath_.c_str());
    }
    std::string Log() { return support::ReadWholeFile(logPath_); }
    bool LogHas(const std::string& text) {
        return support::WaitUntil([&] { return Log().find(text) != std::string::npos; },
                                  std::chrono::seconds(20), std::chrono::milliseconds(20));
    }
    uint16_t Port() const { return server_->DoorPort(); }
    uint16_t CallerPort() const { return server_->CallerPort(); }

    std::unique_ptr<ModemServer> server_;

private:
    std::FILE* logFile_ = nullptr;
    std::string logPath_;
    std::unique_ptr<EventLog> log_;
    std::thread thread_;
    int exitCode_ = -1;
};

// A call already up, with a script of the given text as its caller.
inline Outcome ScriptedCall(const std::string& text, unsigned speed = 2400) {
    auto script = std::make_shared<CallerScript>();
    script->name = "caller.scr";
    script->dir = testing::TempDir();
    std::string error;
    EXPECT_TRUE(ParseCallerScript(text, *script, error)) << error;
    Outcome call;
    call.reply = {Result::Connect, speed};
    call.caller = CallerKind::Script;
    call.script = script;
    return call;
}

}  // namespace modemsim
