// Running a child program on the serial line. The child's pseudo-terminal is
// raw, so the transfer protocol sees the line's bytes unchanged; its stderr
// stays the door's, where such programs report their progress.
#include "platform/child_on_line.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/fd_pump.h"
#include "platform/renderer.h"
#include "platform/uart.h"

namespace {

// Opens a raw pseudo-terminal pair: the master for us, the slave for the child.
bool OpenRawPty(int& master, int& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return false;
    }
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    return true;
}

bool g_childStarted = false;

}  // namespace

bool LastChildStarted() {
    return g_childStarted;
}

int RunChildOnComLine(int port, const std::string& program, const std::vector<std::string>& args) {
    g_childStarted = false;
    int master = -1;
    int slave = -1;
    if (!OpenRawPty(master, slave)) return 127;
    // The child reports a failed start through this pipe; a successful exec closes it.
    int startPipe[2];
    if (pipe2(startPipe, O_CLOEXEC) != 0) {
        close(master);
        close(slave);
        return 127;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    PauseScreenForChild();
    const pid_t pid = fork();
    if (pid < 0) {
        close(master);
        close(slave);
        close(startPipe[0]);
        close(startPipe[1]);
        ResumeScreenAfterChild();
        return 127;
    }
    if (pid == 0) {
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        execvp(program.c_str(), argv.data());
        const int error = errno;
        (void)!write(startPipe[1], &error, sizeof error);
        _exit(127);
    }
    close(slave);
    close(startPipe[1]);
    int execError = 0;
    ssize_t got;
    while ((got = read(startPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(startPipe[0]);
    g_childStarted = got == 0;

    // From here on the line's bytes go to the child, and the child's to the line. The
    // line is diverted before the child's first bytes leave, so no answer to them can
    // reach the door's own receive ring instead.
    FdPump pump(master, [port](const uint8_t* data, size_t size) { SendRaw(port, data, size); },
                {});
    DivertReceive(port, [&pump](const uint8_t* data, size_t size) {
        pump.Write(std::string(reinterpret_cast<const char*>(data), size));
    });
    pump.Start();

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What the child wrote before it ended is still in the pseudo-terminal.
    pump.WaitClosed(2000);
    DivertReceive(port, {});
    ResumeScreenAfterChild();

    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
