// The modem as the door sees it over RFC 2217, and the calls behind it.
#include "modemsim/modem_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "modem_fixture.h"

namespace modemsim {
namespace {

namespace fs = std::filesystem;

// Compares whole answers, the command byte first and then its value, among all that have arrived
// in whatever order. It does not wait, so call it inside or after a WaitFor.
bool HasAnswer(const DoorClient& door, const std::vector<uint8_t>& answer) {
    return std::find(door.answers.begin(), door.answers.end(), answer) != door.answers.end();
}

// Names the scratch directory after the running test, so two tests here do not share one. There is
// no current test outside a test body, so call it only from inside one.
std::string TestName() {
    return testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Parses text with dir as the place where script= names are looked up. A fatal ASSERT cannot be
// used in a function that returns a value, so after a parse error the test goes on with whatever
// the book holds.
PhoneBook Book(const fs::path& dir, const std::string& text) {
    PhoneBook book;
    std::string error;
    EXPECT_TRUE(ParsePhoneBook(text, dir.string(), book, error)) << error;
    return book;
}

using ModemServerTest = ModemFixture;

TEST_F(ModemServerTest, NegotiatesAndTakesLineSettings) {
    Start({});
    DoorClient door(Port());
    door.Hello();
    // The first modem state serves as the sign that the opening negotiation is in, so the raw
    // bytes can then be searched without further waiting.
    ASSERT_TRUE(door.WaitFor([&] { return !door.states.empty(); }));
    // The zero of option BINARY is appended as a char below, because a string literal converted to
    // std::string would end at it.
    const std::string iac = "\xff";
    EXPECT_NE(door.raw().find(iac + "\xfb" + '\0'), std::string::npos);  // WILL BINARY
    EXPECT_NE(door.raw().find(iac + "\xfd" + '\0'), std::string::npos);  // DO BINARY
    EXPECT_NE(door.raw().find(iac + "\xfd\x2c"), std::string::npos);     // DO COM-PORT
    // The mask of 255 comes back with its IAC doubled, then the state at once: idle, so no
    // carrier; CTS and DSR on.
    EXPECT_NE(door.raw().find("\xff\xfa\x2c\x6f\xff\xff\xff\xf0"), std::string::npos);
    EXPECT_EQ(door.states.front(), telnet::kStateCts | telnet::kStateDsr);

    // The speed goes as four bytes, highest first: 0x09 * 256 + 0x60 = 2304 + 96 = 2400. RFC 2217
    // answers each command under its own code plus 100, so speed, data size, parity, stop size and
    // control come back as 101 to 105.
    door.Send(
        telnet::Subnegotiation(telnet::kOptComPort, telnet::kSetBaudRate, {0, 0, 0x09, 0x60}) +
        telnet::Subnegotiation(telnet::kOptComPort, telnet::kSetDataSize, {8}) +
        telnet::Subnegotiation(telnet::kOptComPort, telnet::kSetParity, {1}) +
        telnet::Subnegotiation(telnet::kOptComPort, telnet::kSetStopSize, {1}));
    door.Control(telnet::kControlDtrOff);
    door.Control(telnet::kControlRtsOff);
    // RTS off is the last request sent, so once its answer is here the earlier ones are looked up
    // without waiting.
    ASSERT_TRUE(door.WaitFor([&] { return HasAnswer(door, {105, telnet::kControlRtsOff}); }));
    EXPECT_TRUE(HasAnswer(door, {101, 0, 0, 0x09, 0x60}));
    EXPECT_TRUE(HasAnswer(door, {102, 8}));
    EXPECT_TRUE(HasAnswer(door, {103, 1}));
    EXPECT_TRUE(HasAnswer(door, {104, 1}));
    EXPECT_TRUE(HasAnswer(door, {105, telnet::kControlDtrOff}));
    door.Control(telnet::kControlDtrQuery);
    // The query is answered with the state in force, not with the query's own value: 9 is DTR off.
    // The last answer before it was the one for RTS, so this one must be new.
    ASSERT_TRUE(door.WaitFor([&] { return door.answers.back() == std::vector<uint8_t>{105, 9}; }));
    EXPECT_TRUE(LogHas("line: 2400 bit/s"));
    EXPECT_TRUE(LogHas("line: DTR off"));
    EXPECT_TRUE(LogHas("line: RTS off"));
}

TEST_F(ModemServerTest, DtrDropEndsTheCallTheModemStartedIn) {
    ServerConfig config;
    // The script waits up to 60 s for a text the door does not send, which holds the call open
    // until DTR drops.
    config.startCall = ScriptedCall("expect never 60\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    // The very first state already shows the carrier: a door that connects into a running call
    // sees no idle state before it.
    EXPECT_EQ(door.states.front(), telnet::kStateDcd | telnet::kStateCts | telnet::kStateDsr);
    door.Control(telnet::kControlDtrOff);
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, false));
    // The delta bit marks DCD as changed since the state before, so the door can tell a lost
    // carrier from one that was never there.
    EXPECT_TRUE(door.states.back() & telnet::kStateDeltaDcd);
    ASSERT_TRUE(door.WaitData("\r\nNO CARRIER\r\n"));
    EXPECT_TRUE(LogHas("call: carrier off, DTR dropped"));
    // Back in command mode once DTR is up again.
    door.Control(telnet::kControlDtrOn);
    // Echo is on by default, so the reply follows the echoed command and its CR: AT, CR, then CR
    // LF OK CR LF.
    door.Type("AT\r");
    EXPECT_TRUE(door.WaitData("AT\r\r\nOK\r\n"));
    EXPECT_EQ(Finish(), 0);  // a script ended by the door is no failure
}

TEST_F(ModemServerTest, ByteFfSurvivesBothWays) {
    ServerConfig config;
    // The script speaks first, then waits for ff 01, then sends ff fe ff, so the byte 255 is
    // tested in each direction and both alone and next to others.
    config.startCall = ScriptedCall(
        "send hello\n"
        "expect \"\\xff\\x01\" 20\n"
        "sendhex ff fe ff\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    // The script waited for the door before it spoke.
    ASSERT_TRUE(door.WaitData("hello"));
    // Send puts its bytes on the wire as they are, so the 255 is doubled by hand here. The script
    // must see it once, followed by 01.
    door.Send("\xff\xff\x01");
    ASSERT_TRUE(door.WaitData("\xff\xfe\xff"));
    // In data the doubling is already undone, so the wire is checked apart: ff fe ff travels as ff
    // ff fe ff ff, with only the 255s doubled.
    EXPECT_NE(door.raw().find("\xff\xff\xfe\xff\xff"), std::string::npos);
    EXPECT_TRUE(LogHas("script caller.scr: done"));
}

TEST_F(ModemServerTest, DialsByThePhoneBookAndRunsTheCaller) {
    const ScratchDir scratch(TestName());
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "relogin.scr") << "expect Password: 20\n"
                                          "send \"secret\\r\"\n"
                                          "expect Welcome 20\n"
                                          "hangup\n";
    ServerConfig config;
    // The number has two outcomes, taken in turn: the first call is busy and the second connects
    // to the script. The star line takes the numbers not listed.
    config.book = Book(dir,
                       "555-1234 BUSY delay=50 | RINGING CONNECT 2400 script=relogin.scr delay=50\n"
                       "*        NO ANSWER delay=50\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    door.Type("ATDT555-1234\r\n");
    // The LF typed after the CR is not echoed ahead of the reply, so the echo ends in a single CR
    // and the reply brings its own CR LF on both sides.
    ASSERT_TRUE(door.WaitData("ATDT555-1234\r\r\nBUSY\r\n"));
    door.data.clear();
    // Written without the hyphen it is still the same number, so this call counts as the second
    // and gets the second outcome.
    door.Type("ATDT5551234\r\n");
    ASSERT_TRUE(door.WaitData("\r\nRINGING\r\n\r\nCONNECT 2400\r\n"));
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    // With the carrier up, typed text goes to the script instead of the command line. Each prompt
    // releases the next step, and the last one is the hangup that brings NO CARRIER.
    door.Type("Enter Password: ");
    ASSERT_TRUE(door.WaitData("secret\r"));
    door.Type("Welcome back!");
    ASSERT_TRUE(door.WaitData("\r\nNO CARRIER\r\n"));
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, false));
    // Numeric replies, and a number the book does not list.
    door.data.clear();
    door.Type("ATV0\r");
    // Numeric replies are the digit and a CR with no CR LF in front, and ATV0 already applies to
    // its own OK: the echo ATV0 CR, then 0 CR.
    ASSERT_TRUE(door.WaitData("ATV0\r0\r"));
    door.Type("ATDT5559999\r");
    // The number dialled has no 8 in it, so its echo cannot satisfy this wait.
    ASSERT_TRUE(door.WaitData("8\r"));
    EXPECT_TRUE(LogHas("door> ATDT5551234"));
    EXPECT_TRUE(LogHas("modem> 8 (NO ANSWER)"));
    EXPECT_EQ(Finish(), 0);
}

TEST_F(ModemServerTest, PhoneBookReplyTextsStandInForTheModemsOwn) {
    const ScratchDir scratch(TestName());
    ServerConfig config;
    // A reply text is sent byte for byte with nothing put around it. The result beside it still
    // decides what happens: the first number ends without a carrier, the second connects.
    config.book = Book(scratch.path,
                       "5550009 NO CARRIER reply=\"\\r\\n9\\r\" delay=10\n"
                       "5551234 CONNECT 2400 reply=\"C#NN%CT\" delay=10\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    // E0 takes effect after its own line has been echoed, so this line shows up in the data and
    // the next dial does not.
    door.Type("ATE0DT5550009\r");
    ASSERT_TRUE(door.WaitData("\r\n9\r"));
    door.Type("ATDT5551234\r");
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    // The echo of the first line, then the two texts alone.
    EXPECT_EQ(door.data, "ATE0DT5550009\r\r\n9\rC#NN%CT");
}

TEST_F(ModemServerTest, KeysAndDtrStopTheDialing) {
    const ScratchDir scratch(TestName());
    const fs::path& dir = scratch.path;
    ServerConfig config;
    // The delay of 60 s keeps the first dial pending long enough for a key to stop it.
    config.book = Book(dir,
                       "5551111 NO ANSWER delay=60000\n"
                       "5550000 SILENCE delay=10\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    door.Type("ATE0DT5551111\r\n");
    // The dial must have begun before the x is typed, or the x would be part of no dial. The LF
    // that ended the command does not count as a key.
    ASSERT_TRUE(LogHas("dial: 5551111"));
    door.Type("x");
    ASSERT_TRUE(door.WaitData("\r\nNO CARRIER\r\n"));
    EXPECT_TRUE(LogHas("dial: stopped, a key was pressed"));
    // A modem that never answers the dial stays dumb when DTR stops it, and takes no
    // commands while DTR is off.
    door.data.clear();
    door.Type("ATDT5550000\r\n");
    ASSERT_TRUE(LogHas("dial: 5550000"));
    door.Control(telnet::kControlDtrOff);
    ASSERT_TRUE(LogHas("dial: stopped, DTR dropped"));
    // This AT falls in the time with DTR off and must be lost, so only the second one gets an OK.
    door.Type("AT\r");
    door.Control(telnet::kControlDtrOn);
    door.Type("AT\r");
    ASSERT_TRUE(door.WaitData("\r\nOK\r\n"));
    // Reading on for a while gives a late NO CARRIER or a second OK time to arrive before the
    // exact comparison.
    door.Pump(200);
    EXPECT_EQ(door.data, "\r\nOK\r\n");
}

TEST_F(ModemServerTest, DtrIsIgnoredWithAmpersandD0) {
    const ScratchDir scratch(TestName());
    const fs::path& dir = scratch.path;
    ServerConfig config;
    config.book = Book(dir, "5551234 CONNECT 9600 delay=10\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    // Settings and the dial share one line and are carried out from left to right, so &D0 is in
    // force before the call begins.
    door.Type("AT&D0DT5551234\r");
    ASSERT_TRUE(door.WaitData("CONNECT 9600"));
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    door.Control(telnet::kControlDtrOff);
    door.Control(telnet::kControlDtrQuery);
    // A carrier that stays up gives nothing to wait for. This answer shows that DTR off has
    // reached the modem, so the checks below come after the drop and not before it.
    ASSERT_TRUE(door.WaitFor([&] { return door.answers.back() == std::vector<uint8_t>{105, 9}; }));
    EXPECT_TRUE(door.states.back() & telnet::kStateDcd);
    EXPECT_EQ(door.data.find("NO CARRIER"), std::string::npos);
}

TEST_F(ModemServerTest, EscapeWithGuardTimesGivesCommandMode) {
    ServerConfig config;
    // S12 counts in fiftieths of a second: 5 / 50 s = 100 ms. The pauses below are chosen around
    // that value.
    config.init = "S12=5";  // a guard time of 100 ms
    Outcome call;
    // No script or person is set for this call, so everything in door.data comes from the modem
    // itself.
    call.reply = {Result::Connect, 2400};
    config.startCall = call;
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    // Pluses inside the data are data.
    door.Type("a+++b");
    // 150 ms is more than the guard time, so the silence before the next pluses is long enough.
    // The b right behind them breaks the silence needed after them, and they stay data.
    door.Pump(150);
    door.Type("+++b");
    door.Pump(400);
    EXPECT_EQ(door.data, "");
    // The 400 ms just spent reading are the silence before, and the wait for OK is the silence
    // after, so this time the escape holds.
    door.Type("+++");
    ASSERT_TRUE(door.WaitData("\r\nOK\r\n"));
    // ATO goes back to the call that is still up and reports its speed again. Escaping once more
    // then needs a new silence first.
    door.Type("ATO\r");
    ASSERT_TRUE(door.WaitData("\r\nCONNECT 2400\r\n"));
    door.data.clear();
    door.Pump(150);
    door.Type("+++");
    ASSERT_TRUE(door.WaitData("\r\nOK\r\n"));
    door.Type("ATH0\r");
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, false));
    EXPECT_TRUE(LogHas("call: carrier off, hung up by command"));
}

TEST_F(ModemServerTest, FailedScriptHangsUp) {
    ServerConfig config;
    // The text typed does not contain the one expected, so the step runs out after 1 s. The script
    // stops there: the send after it must not happen, the call is hung up and Finish gives 1.
    config.startCall = ScriptedCall("expect \"Your number?\" 1\nsend never\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    door.Type("Welcome to the board");
    ASSERT_TRUE(door.WaitData("\r\nNO CARRIER\r\n"));
    EXPECT_EQ(door.data.find("never"), std::string::npos);
    EXPECT_TRUE(LogHas("\"Your number?\" did not come within 1 s; the script failed"));
    EXPECT_EQ(Finish(), 1);
}

TEST_F(ModemServerTest, RunsAProgramOnTheCall) {
    const ScratchDir scratch(TestName());
    const fs::path& dir = scratch.path;
    ServerConfig config;
    // The test does not make the directory received itself, so finding got.bin there shows that
    // the script's dir step creates it and that the program runs in it.
    config.startCall = ScriptedCall("dir " + (dir / "received").string() +
                                    "\n"
                                    "send ready\n"
                                    "run sh -c \"head -c 5 > got.bin; printf back\"\n"
                                    "send done\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    ASSERT_TRUE(door.WaitData("ready"));
    // The program must be running before the five bytes are typed, since they are meant for its
    // standard input. head leaves after five bytes, so no end of input is needed.
    ASSERT_TRUE(LogHas("run sh -c"));
    door.Type("abcde");
    // The program's output reaches the door before the next step speaks, with nothing in between:
    // back, then done.
    ASSERT_TRUE(door.WaitData("backdone"));
    std::ifstream got(dir / "received" / "got.bin");
    std::string content((std::istreambuf_iterator<char>(got)), {});
    EXPECT_EQ(content, "abcde");
    EXPECT_TRUE(LogHas("the program exited with 0"));
}

TEST_F(ModemServerTest, ScriptsAndTheirProgramsAreEightBitClean) {
    const ScratchDir scratch(TestName());
    ServerConfig config;
    config.startCall = ScriptedCall("dir " + scratch.path.string() +
                                    "\n"
                                    "send \"\\xff\\x00\\x80\\r\\xff\"\n"
                                    "run sh -c \"head -c 256 > got.bin; cat got.bin\"\n"
                                    "send done\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    ASSERT_TRUE(door.WaitData(std::string("\xff\0\x80\r\xff", 5)));
    ASSERT_TRUE(LogHas("run sh -c"));
    std::string all;
    // The counter is an int because an 8-bit one would never reach 256. The 256 values match the
    // count head waits for.
    for (int b = 0; b < 256; ++b) all += char(b);
    door.Type(all);
    ASSERT_TRUE(door.WaitData(all + "done"));
    std::ifstream got(scratch.path / "got.bin", std::ios::binary);
    // The returned bytes cover both directions at once. The file covers only the way in, so a
    // failure here tells which side changed a byte.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(got)), {}), all);
}

TEST_F(ModemServerTest, APersonOnTheCallerPortPlaysTheCaller) {
    ServerConfig config;
    // Port 0 lets the system choose a free port, which CallerPort() then gives.
    config.callerPort = 0;
    config.trace = true;
    Outcome call;
    call.reply = {Result::Connect, 2400};
    call.caller = CallerKind::Human;
    config.startCall = call;
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    // What the door says before anyone has taken the port is kept for the person.
    door.Type("Press any key");
    // The trace shows the text has come in before the person connects, so what the person reads
    // below must have been kept.
    ASSERT_TRUE(LogHas("data door> Press any key"));
    Peer person(ConnectLoopback(CallerPort()));
    ASSERT_TRUE(person.WaitFor([&] {
        return person.raw().find("you are the caller ***\r\nPress any key") != std::string::npos;
    }));
    // A lone LF and a CR LF each reach the door as one CR, as from a caller's Enter key.
    person.Send("y\nsecret\r\n");
    ASSERT_TRUE(door.WaitData("y\rsecret\r"));
    // This has to be checked before the call ends, since NO CARRIER brings line feeds of its own.
    EXPECT_EQ(door.data.find('\n'), std::string::npos);
    door.Type("Thank you");
    ASSERT_TRUE(
        person.WaitFor([&] { return person.raw().find("Thank you") != std::string::npos; }));
    // A person who leaves the port hangs up the call, and the door keeps its own connection.
    person.Close();
    ASSERT_TRUE(door.WaitData("\r\nNO CARRIER\r\n"));
    EXPECT_TRUE(door.WaitState(telnet::kStateDcd, false));
}

TEST_F(ModemServerTest, ScriptCanCutTheDoorsConnection) {
    ServerConfig config;
    // Unlike hangup, disconnect closes the door's network connection itself, so the door sees an
    // end of the connection and not just a lost carrier.
    config.startCall = ScriptedCall("expect bye 20\ndisconnect\n");
    Start(std::move(config));
    DoorClient door(Port());
    door.Hello();
    ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
    door.Type("bye");
    EXPECT_TRUE(door.WaitFor([&] { return door.closed(); }));
    EXPECT_TRUE(LogHas("door: disconnected (cut by the caller script)"));
}

TEST_F(ModemServerTest, ServesOneDoorAtATime) {
    Start({});
    DoorClient first(Port());
    first.Hello();
    ASSERT_TRUE(first.WaitFor([&] { return !first.states.empty(); }));
    DoorClient second(Port());
    // The second door is closed while the first is being served, and the first must go on
    // answering as if nothing had happened.
    EXPECT_TRUE(second.WaitFor([&] { return second.closed(); }));
    first.Type("AT\r");
    EXPECT_TRUE(first.WaitData("OK"));
    // The next door is served as soon as the first has gone, even straight after it.
    first.Close();
    // Connects without waiting for any sign that the server has noticed the first door leaving, so
    // that moment must not get a new door turned away.
    DoorClient third(Port());
    third.Hello();
    third.Type("AT\r");
    EXPECT_TRUE(third.WaitData("OK"));
}

}  // namespace
}  // namespace modemsim
