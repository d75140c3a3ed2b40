// A start that fails for a reason of the host says on standard error what to fix: the path,
// device or address, the system's reason and the setting that named it. The exit code, the
// local screen and the logs stay as they were.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "programs/program_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace programs {
namespace {

TEST(HostDiagnostic, AStartThatFailsOnTheHostNamesItsCauseOnStandardError) {
    struct Case {
        const char* what;
        const char* comLine;  // COM1 in VRDXHOST.CFG; empty: the call modemsim holds
        void (*spoil)(const Board&);
        int code;
        std::vector<std::string> said;  // in standard error; {door} is the door directory
        std::size_t lines;              // lines written to standard error
    };
    const Case cases[] = {
        {"no VRDX100.DAT",
         "",
         [](const Board& b) { b.RemoveDoorFile("VRDX100.DAT"); },
         2,
         {"verdex: {door}/VRDX100.DAT: No such file or directory (",
          "verdex: vrdxcfg creates VRDX100.DAT when run in {door} (\"tagbbs init DIR\""},
         2},
        {"a serial device that is not there",
         "/dev/ttyNOPE",
         nullptr,
         23,
         {"verdex: COM1 /dev/ttyNOPE: No such file or directory (set in VRDXHOST.CFG line "},
         1},
        {"nobody listening at the address",
         "rfc2217://127.0.0.1:1",
         nullptr,
         23,
         {"verdex: COM1 rfc2217://127.0.0.1:1: Connection refused (set in VRDXHOST.CFG line "},
         1},
        // A file too short for its record: the reason is how short the read was, never an
        // older call's error.
        {"a VRDX100.DAT of 100 bytes, which the run goes on with",
         "",
         [](const Board& b) {
             b.WriteDoorFile("VRDX100.DAT", b.ReadDoorFile("VRDX100.DAT").substr(0, 100));
         },
         14,
         {"verdex: {door}/VRDX100.DAT: short read: 100 of 599 bytes (a whole record is 599 "
          "bytes"},
         1},
        {"a USER.LST cut inside the caller's record",
         "",
         [](const Board& b) {
             fs::resize_file(b.DataDir() / "USER.LST", 2 * sizeof(UserRecord) + 330);
         },
         4,
         {"/BBS/DATA/USER.LST: short read: 330 of " + std::to_string(sizeof(UserRecord)) +
          " bytes (DataDir"},
         1},
        {"no STATUS.DAT",
         "",
         [](const Board& b) { fs::remove(b.BbsDir() / "STATUS.DAT"); },
         3,
         {"/BBS/STATUS.DAT: No such file or directory (BbsPath in VRDX100.DAT)"},
         1},
    };
    TempDir scratch;
    WriteWholeFile(scratch.Path() / "caller.scr", "pause 60000\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ModemSim> modem;
        if (!*c.comLine) {
            modem = std::make_unique<ModemSim>(
                std::vector<std::string>{"--call", (scratch.Path() / "caller.scr").string()},
                scratch.Path());
        }
        Board board(modem ? modem->Url() : c.comLine);
        if (c.spoil) c.spoil(board);
        RunResult r = board.RunDoor({"19200", "60", "2", "1", "1"});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.code) << r.out << r.err;
        const std::string door = fs::canonical(board.DoorDir()).string();
        for (std::string said : c.said) {
            if (const auto at = said.find("{door}"); at != std::string::npos)
                said.replace(at, 6, door);
            EXPECT_THAT(r.err, HasSubstr(said));
        }
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), c.lines)
            << r.err;
        // The local screen keeps the board's own words.
        EXPECT_THAT(r.out, Not(HasSubstr("verdex: "))) << r.out;
    }
}

// A door directory on a read-only file system: the reason is the failed write's own.
TEST(HostDiagnostic, AReadOnlyDoorDirectoryIsReportedAsOne) {
    // A private mount namespace (as an unprivileged user too) binds the door directory
    // read-only over itself for the one run.
    if (RunProgramToEnd({"unshare", "-rm", "true"}, "/tmp").exitCode != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    TempDir scratch;
    WriteWholeFile(scratch.Path() / "caller.scr", "pause 60000\n");
    ModemSim modem({"--call", (scratch.Path() / "caller.scr").string()}, scratch.Path());
    Board board(modem.Url());
    const std::string door = fs::canonical(board.DoorDir()).string();
    const std::string run = "mount --bind -o ro '" + door + "' '" + door + "' && cd '" + door +
                            "' && exec '" + BinPath("verdex") + "' 19200 60 2 1 1 </dev/null";
    RunResult r = RunProgramToEnd({"unshare", "-rm", "sh", "-c", run}, board.DoorDir());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("verdex: " + door + "/VRDX100.DAT: Read-only file system"));
    EXPECT_THAT(r.err, Not(HasSubstr("No such file or directory")));

    const std::string setup = "mount --bind -o ro '" + door + "' '" + door + "' && cd '" + door +
                              "' && exec '" + BinPath("vrdxcfg") + "' </dev/null";
    r = RunProgramToEnd({"unshare", "-rm", "sh", "-c", setup}, board.DoorDir());
    EXPECT_THAT(r.err, HasSubstr("vrdxcfg: " + door + "/VRDX100.DAT: open: Read-only file system"));
}

// A COM port that nothing in VRDXHOST.CFG sets (no line, or a malformed one) opens the
// host's default device, and standard error says so before the door waits on it.
TEST(HostDiagnostic, AComPortLeftOnItsDefaultDeviceIsSaidOnStandardError) {
    for (const char* cfg : {"", "COM1 /dev/ttyUSB0\r\n"}) {
        SCOPED_TRACE(cfg);
        Board board;
        board.WriteDoorFile("VRDXHOST.CFG", cfg);
        auto door = board.StartDoor({"19200", "60", "2", "1", "1"}, {}, true);
        EXPECT_TRUE(
            door->WaitForOutput("verdex: COM1 has no line set in VRDXHOST.CFG; using the default "
                                "/dev/ttyS0 (COM1=DEVICE "
                                "or COM1=rfc2217://HOST:PORT in VRDXHOST.CFG sets it)\n",
                                support::kPatience, true))
            << door->Errors();
        door->Signal(SIGTERM);
        door->Wait(60s);
    }
}

// A port server with no device behind it takes the connection and closes it at once: the run
// ends as a lost carrier, and standard error names the address and what was seen there.
TEST(HostDiagnostic, PortServerWithNoDeviceBehindItIsNamed) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_EQ(listen(listener, 8), 0);
    std::thread server([listener] {
        for (;;) {
            const int conn = accept(listener, nullptr, nullptr);
            if (conn < 0) return;  // the listener was shut down
            close(conn);
        }
    });
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    Board board(url);
    RunResult r = board.RunDoor({"19200", "60", "2", "1", "1"});
    shutdown(listener, SHUT_RDWR);
    close(listener);
    server.join();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 12) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("verdex: COM1 " + url +
                                 ": the port server closed the connection before reporting "
                                 "any modem state"));
    EXPECT_THAT(r.err, HasSubstr("(set in VRDXHOST.CFG line "));
}

TEST(HostDiagnostic, AnEndForAReasonOfTheCallerSaysNothingOnStandardError) {
    Board board("rfc2217://127.0.0.1:1");
    RunResult r = board.RunDoor({"2400", "60", "2", "1"});  // four parameters: the usage text
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace programs
