// The caller port as a person's telnet sees it: the options offered and answered, the door's
// code page 437 on a UTF-8 terminal (or unchanged), Enter as one CR, and the connection closed
// when the call is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "modem_fixture.h"
#include "support/telnet_reader.h"

namespace modemsim {
namespace {

using namespace telnet;
using Commands = std::vector<std::pair<uint8_t, uint8_t>>;

// The person's end: the Telnet taken apart with the tests' own reader.
class PersonClient : public Peer {
public:
    explicit PersonClient(uint16_t port) : Peer(ConnectLoopback(port)) {
        reader_.onData = [this](uint8_t b) { data += char(b); };
        reader_.onCommand = [this](uint8_t verb, uint8_t option) {
            commands.emplace_back(verb, option);
        };
    }
    bool WaitData(const std::string& text) {
        return WaitFor([&] { return data.find(text) != std::string::npos; });
    }
    bool WaitClosed() {
        return WaitFor([&] { return closed(); });
    }

    std::string data;
    Commands commands;

private:
    void Received(const char* bytes, size_t n) override { reader_.Feed(bytes, n); }
    testing_telnet::TelnetReader reader_;
};

class CallerPortTest : public ModemFixture {
protected:
    // A call already up, played by the person; the door on line; the person connected.
    void StartHumanCall(CallerCharset charset = CallerCharset::Utf8, PhoneBook book = {}) {
        ServerConfig config;
        config.callerPort = 0;
        config.callerCharset = charset;
        config.book = std::move(book);
        Outcome call;
        call.reply = {Result::Connect, 19200};
        call.caller = CallerKind::Human;
        config.startCall = call;
        Start(std::move(config));
        door_ = std::make_unique<DoorClient>(Port());
        door_->Hello();
        ASSERT_TRUE(door_->WaitState(kStateDcd, true));
        person_ = std::make_unique<PersonClient>(CallerPort());
        ASSERT_TRUE(person_->WaitData("you are the caller ***\r\n"));
    }
    // The door receives exactly what the person's keys become, and nothing more. Unmarked,
    // the keys end a read of their own.
    void ExpectKeys(const std::string& typed, const std::string& door, bool marked = true) {
        const std::string marker = marked ? "#" + std::to_string(++marks_) : "";
        door_->data.clear();
        person_->Send(typed + marker);
        ASSERT_TRUE(door_->WaitData(door + marker)) << typed;
        EXPECT_EQ(door_->data, door + marker) << typed;
    }

    std::unique_ptr<DoorClient> door_;
    std::unique_ptr<PersonClient> person_;
    int marks_ = 0;
};

TEST_F(CallerPortTest, OffersEchoAndGoAheadAndAnswersTheClientsOptions) {
    StartHumanCall();
    ASSERT_GE(person_->raw().size(), 6u);
    // The first bytes a client sees put it in character mode with the door's echo.
    EXPECT_EQ(person_->raw().substr(0, 6), std::string("\xff\xfb\x01\xff\xfb\x03"));
    const size_t offered = person_->commands.size();
    // Agreement to what was offered needs no answer; the rest is refused once each, the
    // client's own echo included; suppressing go-ahead on its side is welcome.
    person_->Send(Command(kDo, kOptEcho) + Command(kDo, kOptSuppressGoAhead) + Command(kDo, 24) +
                  Command(kWill, 31) + Command(kWill, kOptEcho) +
                  Command(kWill, kOptSuppressGoAhead) + Command(kDo, 24) + Command(kWill, 31));
    const Commands answers = {
        {kWont, 24}, {kDont, 31}, {kDont, kOptEcho}, {kDo, kOptSuppressGoAhead}};
    ASSERT_TRUE(person_->WaitFor([&] { return person_->commands.size() >= offered + 4; }));
    door_->Type("sync");
    ASSERT_TRUE(person_->WaitData("sync"));
    EXPECT_EQ(Commands(person_->commands.begin() + offered, person_->commands.end()), answers);
}

TEST_F(CallerPortTest, EnterIsOneCrAndKeysGoOnAtOnce) {
    StartHumanCall();
    using namespace std::string_literals;
    const struct {
        std::string typed, door;
        bool marked = true;
    } cases[] = {
        {" ", " "},                            // "Press any Key"
        {"Y", "Y"},                            // a yes/no question
        {"4045551212\r\n", "4045551212\r"},    // telnet's Enter
        {"\r\n", "\r"},                        // ... and the next question is not answered
        {"a\r", "a\r", false},                 // CR alone: the LF may come in the next read
        {"\nN", "N"},                          // ... and belongs to the CR before it
        {"\r\0b"s, "\rb"},                     // CR NUL
        {"x\ny\n", "x\ry\r"},                  // nc's bare LF
        {"\xff\xff", ""},                      // IAC doubled is one 0xFF: no glyph, dropped
        {"\xc3\xa9\xe2\x96\x93", "\x82\xb2"},  // typed UTF-8 as the PC's bytes
    };
    for (const auto& c : cases) ExpectKeys(c.typed, c.door, c.marked);
    EXPECT_EQ(door_->data.find('\n'), std::string::npos);
}

TEST_F(CallerPortTest, Cp437CallerGetsAndSendsTheBytesUnchanged) {
    StartHumanCall(CallerCharset::Cp437);
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    door_->Type(all + "end");
    ASSERT_TRUE(person_->WaitData("end"));
    EXPECT_NE(person_->data.find(all + "end"), std::string::npos);
    ExpectKeys("\xc9\xcd\xbb\xb2\xff\xff", "\xc9\xcd\xbb\xb2\xff");
}

TEST_F(CallerPortTest, TheDoorsCodePageShowsAsUtf8) {
    StartHumanCall();
    door_->Type("\xc9\xcd\xbb\r\n\xb2\xb2\x1b[1m\x82\xff|");
    ASSERT_TRUE(person_->WaitData("|"));
    // Box lines, the password mask and a letter as their glyphs; CR LF and ANSI as they were.
    EXPECT_NE(person_->data.find("╔═╗\r\n▓▓\x1b[1mé\u00a0|"), std::string::npos) << person_->data;
}

TEST_F(CallerPortTest, TheEndOfTheCallClosesTheConnection) {
    StartHumanCall();
    // The door's last words and its hang-up in one write: the words come first.
    door_->Send(Escape("Goodbye!") + ComPortSubnegotiation(kSetControl, {kControlDtrOff}));
    ASSERT_TRUE(door_->WaitData("NO CARRIER"));
    ASSERT_TRUE(person_->WaitClosed());
    EXPECT_NE(person_->data.find("Goodbye!\r\n*** modemsim: the call has ended ***\r\n"),
              std::string::npos);
    // A client that stays (nc with its input open) is reset once it has had the last lines.
    EXPECT_TRUE(LogHas("caller port: closed after the call"));
}

TEST_F(CallerPortTest, AHangUpBeforeTheCallBackKeepsThePerson) {
    PhoneBook book;
    std::string error;
    ASSERT_TRUE(ParsePhoneBook("5551212 CONNECT 19200 human delay=10\n", ".", book, error))
        << error;
    StartHumanCall(CallerCharset::Utf8, std::move(book));
    door_->Control(kControlDtrOff);
    ASSERT_TRUE(person_->WaitData("stay connected, it may call you back ***\r\n"));
    door_->Control(kControlDtrOn);
    door_->Type("ATDT555-1212\r");
    ASSERT_TRUE(door_->WaitData("CONNECT 19200"));
    ASSERT_TRUE(person_->WaitData("\r\n*** modemsim: the door is on line; you are the caller"));
    ExpectKeys("secret\r\n", "secret\r");
    EXPECT_FALSE(person_->closed());
    // The door's end leaves nobody to talk to.
    door_->Close();
    ASSERT_TRUE(person_->WaitClosed());
    EXPECT_NE(person_->data.find("the door has left the line"), std::string::npos);
}

// While he waits for the call back the person hears, every few seconds, what the door is
// doing with the modem and which port to come back to.
TEST_F(CallerPortTest, ThePersonWaitingForTheCallBackHearsWhatTheDoorIsDoing) {
    PhoneBook book;
    std::string error;
    ASSERT_TRUE(ParsePhoneBook("5551212 RINGING RINGING CONNECT 19200 human delay=5000\n", ".",
                               book, error))
        << error;
    StartHumanCall(CallerCharset::Utf8, std::move(book));
    door_->Control(kControlDtrOff);
    const std::string comeBack =
        "stay connected for the call back (if you leave, connect to port " +
        std::to_string(CallerPort()) + " again) ***\r\n";
    ASSERT_TRUE(person_->WaitData("*** modemsim: the door has hung up and has not dialled yet; " +
                                  comeBack));
    door_->Control(kControlDtrOn);
    door_->Type("ATDT555-1212\r");
    ASSERT_TRUE(
        person_->WaitData("*** modemsim: the door has dialled; the line is ringing; " + comeBack));
    ASSERT_TRUE(person_->WaitData("\r\n*** modemsim: the door is on line; you are the caller"));
    // Once the call is his, the notices stop.
    const std::size_t heard = person_->data.size();
    door_->Close();
    ASSERT_TRUE(person_->WaitClosed());
    EXPECT_EQ(person_->data.find("stay connected for the call back", heard), std::string::npos);
}

// A modem that stops says so to the person and then resets the connection: nc, which stays
// after the end of the stream while its own input is open, ends too.
TEST_F(CallerPortTest, AModemThatStopsResetsThePersonsConnectionAfterItsLastLine) {
    StartHumanCall();
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(person_->WaitClosed());
    EXPECT_NE(person_->data.find("*** modemsim: the modem has stopped ***\r\n"), std::string::npos);
    EXPECT_TRUE(person_->reset());
}

}  // namespace
}  // namespace modemsim
