// The modemsim program: its command line, its exit codes and the port it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "modem_fixture.h"

extern char** environ;

namespace modemsim {
namespace {

namespace fs = std::filesystem;

// The environment variable wins over the directory built in under the same name, so the tests can
// run against a program in another place.
std::string Program() {
    const char* dir = std::getenv("VERDEX_BIN_DIR");
    return std::string(dir ? dir : VERDEX_BIN_DIR) + "/modemsim";
}

// The program started with its standard output (and error) in pipes.
struct Running {
    // Stays above 0 only while there is a child to wait for. Wait sets it back to -1, which keeps
    // the destructor from signalling a process that has already been collected.
    pid_t pid = -1;
    int out = -1;
    int err = -1;

    explicit Running(const std::vector<std::string>& args) {
        int outPipe[2], errPipe[2];
        // Close-on-exec keeps the pipes' own descriptors out of the child. The copies made as 1
        // and 2 do not inherit the flag and stay open there.
        EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<std::string> all{Program()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must not change or go away before the spawn.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The child must hold the only write ends. With these left open here, ReadAll would never
        // come to the end of the output.
        close(outPipe[1]);
        close(errPipe[1]);
        out = outPipe[0];
        err = errPipe[0];
    }
    ~Running() {
        if (pid > 0) {
            // Reached with a live child when a test stops early. The waitpid after it collects the
            // killed process, so none is left behind.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }
    // One line of standard output, waiting at most 20 s.
    std::string Line() {
        std::string line;
        char c;
        while (true) {
            pollfd p{out, POLLIN, 0};
            // A newline, a timeout, the end of the output and an error all end the line, and the
            // caller gets what came so far without the newline. The 20 s start again for each
            // byte.
            if (poll(&p, 1, 20000) != 1 || read(out, &c, 1) != 1 || c == '\n') return line;
            line += c;
        }
    }
    // Blocks until the child has closed its end. Call it before Wait, since a child with more to
    // say than the pipe holds would otherwise never exit.
    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
        return text;
    }
    // Waits for the end; the exit status.
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        // A child ended by a signal has no exit status and gives -1, which matches none of the
        // codes tested here.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(ModemsimProgram, HelpShowsTheCommandLineAndBothFormats) {
    Running run({"--help"});
    const std::string text = Running::ReadAll(run.out);
    EXPECT_EQ(run.Wait(), 0);
    for (const char* part : {"Usage: modemsim", "--phonebook FILE", "--caller-port N", "Phone book",
                             "CONNECT [SPEED]", "Caller script", "expect TEXT", "Exit codes"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(ModemsimProgram, BadArgumentsAndFilesHaveTheirExitCodes) {
    const ScratchDir scratch("program_files");
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "bad.txt") << "5551234 MAYBE\n";
    // Code 2 stands for a fault in the command line and 3 for a file that cannot be read or
    // understood. The message is only a part of what must appear on standard error.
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
        Running run(c.args);
        const std::string err = Running::ReadAll(run.err);
        EXPECT_EQ(run.Wait(), c.code) << c.args[0];
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST(ModemsimProgram, PrintsItsPortAndEndsWithTheDoorWhenOnce) {
    const ScratchDir scratch("program_once");
    const fs::path& dir = scratch.path;
    std::ofstream(dir / "caller.scr") << "expect \"Phone number?\" 20\nsend \"5551234\\r\"\n";
    const fs::path log = dir / "modem.log";
    Running run(
        {"--port", "0", "--call", (dir / "caller.scr").string(), "--once", "--log", log.string()});
    const std::string line = run.Line();
    // rfind with position 0 can match only at the very start, so it tests for a prefix.
    ASSERT_EQ(line.rfind("modemsim: listening on port ", 0), 0u) << line;
    // The prefix is 28 characters long, so the number begins there. atoi gives 0 for anything
    // else, which the next check refuses.
    const int port = std::atoi(line.c_str() + 28);
    ASSERT_GT(port, 0);
    {
        // The door lives only in this block. Leaving it ends the connection, and with --once the
        // program then ends too, so the Wait below can return.
        DoorClient door{uint16_t(port)};
        door.Hello();
        ASSERT_TRUE(door.WaitState(telnet::kStateDcd, true));
        door.Type("Phone number? ");
        ASSERT_TRUE(door.WaitData("5551234\r"));
    }
    EXPECT_EQ(run.Wait(), 0);
    // The log is read after the program has ended, so its last lines are in it.
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("script caller.scr: done"), std::string::npos) << text;
    EXPECT_NE(text.find("door: disconnected"), std::string::npos) << text;
}

}  // namespace
}  // namespace modemsim
