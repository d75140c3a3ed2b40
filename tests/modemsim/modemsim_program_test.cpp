// The modemsim program: its command line, its exit codes and the port it prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "modem_fixture.h"
#include "support/files.h"
#include "support/process.h"

namespace modemsim {
namespace {

namespace fs = std::filesystem;

using support::BinPath;
using support::Process;
using support::RunProgramToEnd;
using support::RunResult;

// Takes the arguments by value, because the program's path goes in front of them as args[0]; a
// caller's own list, such as a row of the table below, stays as it was.
RunResult RunModemsim(std::vector<std::string> args) {
    args.insert(args.begin(), BinPath("modemsim"));
    return RunProgramToEnd(args, "/");
}

TEST(ModemsimProgram, HelpShowsTheCommandLineAndBothFormats) {
    const RunResult run = RunModemsim({"--help"});
    const std::string& text = run.out;
    EXPECT_EQ(run.exitCode, 0);
    // One run serves all the phrases; the phrase is streamed so that a failure says which one is
    // missing.
    for (const char* part : {"Usage: modemsim", "--phonebook FILE", "--caller-port N", "Phone book",
                             "CONNECT [SPEED]", "Caller script", "expect TEXT", "Exit status"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(ModemsimProgram, BadArgumentsAndFilesHaveTheirExitCodes) {
    const ScratchDir scratch("program_files");
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "bad.txt") << "5551234 MAYBE\n";
    // Code 2 goes with a command line that is refused, code 3 with a file that cannot be read or
    // parsed. The message is searched for inside the error output, so a row holds just the part
    // that matters.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"--bogus"}, 2, "unknown argument --bogus"},
        {{"--port"}, 2, "--port needs a value"},
        {{"--port", "70000"}, 2, "bad port number"},
        {{"--caller-charset", "latin1"}, 2, "bad --caller-charset latin1 (utf8 or cp437)"},
        {{"--call-human"}, 2, "--call-human needs --caller-port"},
        {{"--init", "ATDT123"}, 2, "--init takes settings only"},
        {{"--init", "&D9"}, 2, "--init takes settings only"},
        {{"--call-silent", "--call-human", "--caller-port", "0"}, 2, "exclude each other"},
        {{"--phonebook", (dir / "none.txt").string()}, 3, "cannot read"},
        {{"--phonebook", (dir / "bad.txt").string()}, 3, "phone book line 1: unknown result"},
        {{"--call", (dir / "none.scr").string()}, 3, "cannot read"},
    };
    for (const auto& c : cases) {
        const RunResult run = RunModemsim(c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.args[0];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(ModemsimProgram, PrintsItsPortAndEndsWithTheDoorWhenOnce) {
    const ScratchDir scratch("program_once");
    const fs::path& dir = scratch.path;
    // The doubled backslash puts the two characters \r into the script; the simulator turns them
    // into a carriage return, which the door receives below.
    std::ofstream(dir / "caller.scr") << "expect \"Phone number?\" 20\nsend \"5551234\\r\"\n";
    const fs::path log = dir / "modem.log";
    // Port 0 leaves the choice of a free port to the system, so the test has to learn the number
    // from the program's first line.
    Process run({BinPath("modemsim"), "--port", "0", "--call", (dir / "caller.scr").string(),
                 "--once", "--log", log.string()},
                "/");
    // Waiting for the line end ensures that the whole port number has arrived before it is parsed.
    ASSERT_TRUE(run.WaitForOutput("\n", support::kPatience)) << run.Errors();
    const std::string line = run.Output();
    ASSERT_EQ(line.rfind("modemsim: listening on port ", 0), 0u) << line;
    // The prefix checked above is 28 characters long, so the number starts there. Without digits
    // atoi gives 0, which the next check refuses.
    const int port = std::atoi(line.c_str() + 28);
    ASSERT_GT(port, 0);
    {
        // The door lives in a block of its own: its connection must be gone before the wait below,
        // since with --once the program ends when the door leaves.
        DoorClient door{uint16_t(port)};
        door.Hello();
        ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
        door.Type("Phone number? ");
        ASSERT_TRUE(door.WaitData("5551234\r"));
    }
    EXPECT_EQ(run.Wait(support::kPatience).exitCode, 0);
    // The log is read after the program has ended, when nothing more can be added to it.
    const std::string text = support::ReadWholeFile(log);
    EXPECT_NE(text.find("script caller.scr: done"), std::string::npos) << text;
    EXPECT_NE(text.find("door: disconnected"), std::string::npos) << text;
}

}  // namespace
}  // namespace modemsim
