// Process helpers of the whole-program benchmarks.
#include "bench_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double CpuSeconds(pid_t pid) {
    // The process's CPU clock counts in nanoseconds; /proc counts clock ticks (10 ms), too
    // coarse for a door that uses less than a tick in the whole window.
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &ts) == 0)
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
    // The fields after the command name, which is in parentheses and may hold blanks; the
    // first of them is field 3 (the state), utime and stime are fields 14 and 15.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    int i = 3;
    for (; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    if (i <= 15) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakResidentKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

namespace {

int StatusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Forks and execs argv in dir with standard input on in, standard output on out and standard
// error on /dev/null (in or out -1: /dev/null).
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir, int in, int out) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(in >= 0 ? in : null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(null, 2);
    // Nothing else of ours may stay open in the child: a tmux server that kept the write end
    // of a capturing pipe would keep its reader waiting for ever.
    for (int fd : {null, in, out})
        if (fd > 2) close(fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

int WaitFor(pid_t pid) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return -1;
    return StatusOf(raw);
}

}  // namespace

MeasuredRun RunMeasured(const std::vector<std::string>& argv, const fs::path& dir,
                        std::string_view keys) {
    MeasuredRun run;
    char pattern[] = "/tmp/verdex-bench-rss-XXXXXX";
    const int report = mkstemp(pattern);
    if (report < 0) return run;
    close(report);
    // The keys wait in an unlinked file, read from its start.
    char keysPattern[] = "/tmp/verdex-bench-keys-XXXXXX";
    const int in = mkstemp(keysPattern);
    if (in < 0) {
        unlink(pattern);
        return run;
    }
    unlink(keysPattern);
    if (write(in, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()) ||
        lseek(in, 0, SEEK_SET) != 0) {
        close(in);
        unlink(pattern);
        return run;
    }
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", pattern};
    timed.insert(timed.end(), argv.begin(), argv.end());
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(timed, dir, in, -1);
    close(in);
    if (pid < 0) {
        unlink(pattern);
        return run;
    }
    run.exitCode = WaitFor(pid);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // time writes "Command exited with non-zero status N" before the figure when the program
    // failed: the figure is the last line.
    std::ifstream figure(pattern);
    for (std::string line; std::getline(figure, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            run.peakKib = std::atol(line.c_str());
    unlink(pattern);
    return run;
}

std::string RunCapturing(const std::vector<std::string>& argv, int& exitCode) {
    exitCode = -1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = Spawn(argv, {}, -1, pipeFds[1]);
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    if (pid > 0) exitCode = WaitFor(pid);
    return out;
}

TmuxWindow::TmuxWindow(const fs::path& dir, const std::vector<std::string>& argv) {
    // The server's socket lies in a directory of its own, removed with it at the end.
    char pattern[] = "/tmp/verdex-bench-tmux-XXXXXX";
    if (!mkdtemp(pattern)) return;
    socketDir_ = pattern;
    socket_ = socketDir_ + "/socket";
    // Given as separate words after the options, the command is run without a shell. -P
    // prints the new pane's process: the program itself.
    std::vector<std::string> args = {
        "tmux", "-S", socket_, "-f", "/dev/null",  "new-session", "-d", "-x",
        "80",   "-y", "25",    "-c", dir.string(), "-P",          "-F", "#{pane_pid}"};
    args.insert(args.end(), argv.begin(), argv.end());
    int status = -1;
    const std::string out = RunCapturing(args, status);
    if (status == 0) pid_ = static_cast<pid_t>(std::atol(out.c_str()));
}

TmuxWindow::~TmuxWindow() {
    if (socketDir_.empty()) return;
    Tmux({"kill-server"});
    std::error_code ignored;
    fs::remove_all(socketDir_, ignored);
}

int TmuxWindow::Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    int status = -1;
    RunCapturing(args, status);
    return status;
}

void TmuxWindow::SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

std::string TmuxWindow::Screen() const {
    int status = -1;
    return RunCapturing({"tmux", "-S", socket_, "capture-pane", "-p"}, status);
}

bool TmuxWindow::WaitForScreen(std::string_view text, std::chrono::milliseconds timeout) const {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (Screen().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool TmuxWindow::WaitForEnd(std::chrono::milliseconds timeout) const {
    // The program is tmux's child, not ours, so it cannot be waited for: its process
    // directory is looked at every few milliseconds instead.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (pid_ > 0 && kill(pid_, 0) == 0) {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
            return true;  // ended, not yet reaped by tmux
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

CallerConnection::CallerConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

CallerConnection::~CallerConnection() {
    if (fd_ >= 0) close(fd_);
}

bool CallerConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CallerConnection::ReadMore(Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

bool CallerConnection::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const std::size_t at = received_.find(text);
        if (at != std::string::npos) {
            received_.erase(0, at + text.size());
            return true;
        }
        if (!ReadMore(deadline)) return false;
    }
}

bool CallerConnection::Take(std::size_t n, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (received_.size() < n)
        if (!ReadMore(deadline)) return false;
    received_.erase(0, n);
    return true;
}

}  // namespace bench
