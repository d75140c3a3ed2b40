// What the whole-program benchmarks need besides the black-box tests' fixture: the CPU time
// and peak memory of a running process from /proc, a program run to its end under
// /usr/bin/time, a tmux server of the benchmark's own for runs on a real terminal, and the
// caller's end of a modemsim call (its caller port).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// User and system time a process has used so far, in seconds (to the nanosecond where the
// kernel gives the process's CPU clock); NaN when it is gone.
double CpuSeconds(pid_t pid);

// The peak resident set of a running process (VmHWM), in KiB; -1 when it is gone.
long PeakResidentKib(pid_t pid);

// A program run to its end without a terminal, in dir: standard input holds keys (then
// ends), standard output and error go to /dev/null; under /usr/bin/time so that its peak memory is
// its own (a child forked from this large process would carry this process's resident pages into
// its figure).
struct MeasuredRun {
    int exitCode = -1;   // the program's exit status; 128 + signal when a signal ended it
    double seconds = 0;  // wall time
    long peakKib = -1;   // maximum resident set; -1 when time reported none
};
MeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                        std::string_view keys = {});

// Runs argv (no shell) and answers its standard output; exitCode gets its status.
std::string RunCapturing(const std::vector<std::string>& argv, int& exitCode);

// A tmux server on a socket of its own with one 80x25 window; it is killed at the end.
class TmuxWindow {
public:
    // Starts argv in dir inside the window (no shell). Started() says whether it is running.
    TmuxWindow(const std::filesystem::path& dir, const std::vector<std::string>& argv);
    ~TmuxWindow();
    TmuxWindow(const TmuxWindow&) = delete;
    TmuxWindow& operator=(const TmuxWindow&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }  // the program in the window
    // Keys as tmux send-keys names them ("b", "Escape").
    void SendKeys(const std::vector<std::string>& keys);
    // The window's text as tmux shows it, one line a row.
    std::string Screen() const;
    // Waits until the window shows text; false on time-out.
    bool WaitForScreen(std::string_view text, std::chrono::milliseconds timeout) const;
    // Waits until the program in the window has ended; false on time-out.
    bool WaitForEnd(std::chrono::milliseconds timeout) const;

private:
    int Tmux(std::vector<std::string> args) const;

    std::string socketDir_, socket_;
    pid_t pid_ = -1;
};

// The caller's side of a modemsim call played on its caller port: a TCP connection to it.
class CallerConnection {
public:
    explicit CallerConnection(int port);
    ~CallerConnection();
    CallerConnection(const CallerConnection&) = delete;
    CallerConnection& operator=(const CallerConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(std::string_view bytes);
    // Waits until the door has sent text since the last match (which is consumed with what
    // came before it); false on time-out.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout);
    // Waits until at least n bytes have come in that nobody consumed yet, then consumes
    // them; false on time-out.
    bool Take(std::size_t n, std::chrono::milliseconds timeout);

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string received_;
};

}  // namespace bench
