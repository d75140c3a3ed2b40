// Running a child program on the serial line. The child's pseudo-terminal is
// raw, so the transfer protocol sees the line's bytes unchanged. Its standard
// error, where such programs report their progress, is read through a pipe and
// written through the console line by line, as those programs wrote into the
// PC's text window: on a terminal it shows in the door's window instead of
// being scribbled over the drawn screen, and headless it takes lines of its own
// in the transcript.
#include "platform/pc/child_on_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host/fd_pump.h"
#include "platform/pc/console.h"
#include "platform/pc/uart.h"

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

// Cuts the child's standard error into lines for the console. A line ends at LF, CR LF or
// a lone CR: a progress report that redraws itself with CR gives one line per report, so
// no two reports share a line of the transcript. A lone CR that ends nothing (the progress
// line's own reset) gives no empty line.
class ChildErrorLines {
public:
    void Take(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (afterCr_) {
                afterCr_ = false;
                if (c == '\n') continue;  // the LF of CR LF: the line is already out
            }
            if (c == '\n' || c == '\r') {
                if (c == '\n' || !line_.empty()) Show();
                afterCr_ = c == '\r';
            } else {
                line_ += c;
            }
        }
    }
    // What is left when the child ends, a last line without a line end.
    void Finish() {
        if (!line_.empty()) Show();
    }

private:
    void Show() {
        if (WhereX() != 1) ConsoleWriteLine();  // the child's line starts on a row of its own
        ConsoleWriteLine(line_);
        line_.clear();
    }

    std::string line_;
    bool afterCr_ = false;
};

// Reads what the child writes to standard error until it has ended (pidFd becomes
// readable then) and the pipe holds nothing more, or until every writer closed the pipe.
// Blocks in poll between the two; the console gets each line as it comes.
void RelayChildErrors(int errFd, int pidFd) {
    ChildErrorLines lines;
    bool childEnded = false;
    for (;;) {
        pollfd fds[2] = {{errFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        const nfds_t count = (pidFd >= 0 && !childEnded) ? 2 : 1;
        // Once the child has ended, only what is already in the pipe is read: a program
        // it left behind holding the pipe open must not keep the door waiting.
        const int ready = poll(fds, count, childEnded ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 2 && (fds[1].revents & POLLIN)) childEnded = true;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[512];
            const ssize_t got = read(errFd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // every writer closed the pipe, or it failed
            lines.Take(buffer, static_cast<size_t>(got));
            RefreshLocalScreen();
        } else if (childEnded) {
            break;
        }
    }
    lines.Finish();
    RefreshLocalScreen();
}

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
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(master);
        close(slave);
        close(startPipe[0]);
        close(startPipe[1]);
        return 127;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        close(master);
        close(slave);
        close(startPipe[0]);
        close(startPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        return 127;
    }
    if (pid == 0) {
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execvp(program.c_str(), argv.data());
        const int error = errno;
        (void)!write(startPipe[1], &error, sizeof error);
        _exit(127);
    }
    close(slave);
    close(startPipe[1]);
    close(errPipe[1]);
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

    // The console is written on this thread only, as it draws the screen: the child's
    // errors are relayed here until it ends, then it is reaped.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    RelayChildErrors(errPipe[0], pidFd);
    if (pidFd >= 0) close(pidFd);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What the child wrote before it ended is still in the pseudo-terminal.
    pump.WaitClosed(2000);
    DivertReceive(port, {});

    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
