// A person plays the caller of the real door on modemsim's caller port, as telnet would: a raw
// socket that reads the Telnet with the tests' own reader and types key by key.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/host/unique_fd.h"
#include "programs/program_fixture.h"
#include "support/telnet_reader.h"

namespace programs {
namespace {

class TelnetPerson {
public:
    explicit TelnetPerson(int port) {
        fd_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        reader_.onData = [this](uint8_t b) { screen += char(b); };
        reader_.onCommand = [this](uint8_t verb, uint8_t option) {
            commands.emplace_back(verb, option);
        };
    }
    bool connected() const { return connected_; }
    void Type(const std::string& keys) {
        ASSERT_EQ(send(fd_.get(), keys.data(), keys.size(), MSG_NOSIGNAL), ssize_t(keys.size()));
    }
    // Waits (generously) until the screen holds text after position from.
    bool WaitFor(const std::string& text, size_t from = 0) {
        return Read([&] { return screen.find(text, from) != std::string::npos; });
    }
    bool WaitClosed() {
        return Read([&] { return closed_; });
    }

    std::string screen;
    std::vector<std::pair<uint8_t, uint8_t>> commands;

private:
    template <typename Done>
    bool Read(Done done) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!done() && !closed_ && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            char buffer[4096];
            const ssize_t n = read(fd_.get(), buffer, sizeof buffer);
            if (n <= 0) {
                closed_ = true;
            } else {
                reader_.Feed(buffer, size_t(n));
            }
        }
        return done();
    }

    UniqueFd fd_;
    bool connected_ = false;
    bool closed_ = false;
    testing_telnet::TelnetReader reader_;
};

TEST(CallerPortProgram, APersonsTelnetAnswersTheDoorKeyByKey) {
    ModemSim modem({"--call-human", "--caller-port", "0", "--once"});
    ASSERT_TRUE(modem.Raw().WaitForOutput("caller port ", 20s));
    const std::string out = modem.Raw().Output();
    const int callerPort = std::atoi(out.c_str() + out.find("caller port ") + 12);
    TelnetPerson person(callerPort);
    ASSERT_TRUE(person.connected());
    Board board(modem.Url());
    auto door = board.StartDoor({"19200", "60", "2", "1", "1"});

    ASSERT_TRUE(person.WaitFor("Press any Key")) << person.screen;
    // Character mode with the door's echo, and the opening screen's box lines as UTF-8.
    ASSERT_GE(person.commands.size(), 2u);
    EXPECT_EQ(person.commands[0], std::make_pair(uint8_t(251), uint8_t(1)));  // WILL ECHO
    EXPECT_EQ(person.commands[1], std::make_pair(uint8_t(251), uint8_t(3)));  // WILL SGA
    EXPECT_NE(person.screen.find("┌───"), std::string::npos) << person.screen;
    EXPECT_EQ(person.screen.find('\xda'), std::string::npos);

    person.Type(" ");
    ASSERT_TRUE(person.WaitFor("? (Y/N)")) << person.screen;
    person.Type("N");
    ASSERT_TRUE(person.WaitFor("Enter Your Phone Number")) << person.screen;
    // telnet's Enter ends the entry; its LF must not answer the question that follows.
    person.Type("4045551212\r\n");
    const size_t entered = person.screen.size();
    ASSERT_TRUE(person.WaitFor("? (Y/N)", entered)) << person.screen;
    person.Type("Y");
    EXPECT_TRUE(person.WaitFor("(Y/N) Yes", entered)) << person.screen.substr(entered);

    // The door's end ends the person's connection.
    door->Signal(SIGTERM);
    EXPECT_TRUE(person.WaitClosed());
    EXPECT_FALSE(door->Wait(60s).timedOut);
}

}  // namespace
}  // namespace programs
