// Starting a program for a test: the built programs found by name, a child process with its
// standard input, output and error on pipes (output collected by reader threads, so the child
// never blocks on a full pipe), and a run to the end with a time-out. Every test program that
// starts another process does it through here.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace support {

// A built program: VERDEX_BIN_DIR from the environment (ctest sets it), else the build's own.
inline std::string BinPath(std::string_view program) {
    const char* dir = std::getenv("VERDEX_BIN_DIR");
    std::string base = dir && *dir ? dir : VERDEX_BIN_DIR;
    return base + "/" + std::string(program);
}

// How a child process ended and what it wrote.
struct RunResult {
    int exitCode = -1;      // the exit status; 128 + signal when a signal ended it
    bool timedOut = false;  // it had to be killed
    std::string out;        // standard output
    std::string err;        // standard error
};

class Process {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // argv[0] without a slash is looked up along PATH. typedAhead (a pipe's worth at most) is
    // on standard input before the program starts, so it cannot have run past the point the
    // keys were meant for.
    Process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
            const Environment& env = {}, std::string_view typedAhead = {}) {
        // A child that has ended reads no more keys: writing to it fails instead of ending
        // the test.
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        stdin_ = in[1];
        Write(typedAhead);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            signal(SIGPIPE, SIG_DFL);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        // The child's end is waited for on a pidfd, so Wait sleeps until it ends.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        outReader_ = std::thread([this, fd = out[0]] { Collect(fd, out_); });
        errReader_ = std::thread([this, fd = err[0]] { Collect(fd, err_); });
    }
    ~Process() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            Reap(std::chrono::seconds(10));
        }
        CloseInput();
        JoinReaders();
        if (pidfd_ >= 0) close(pidfd_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }

    // Bytes on the child's standard input (keys for the local keyboard).
    void Write(std::string_view bytes) {
        if (stdin_ < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(stdin_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    void CloseInput() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }

    // Waits until standard output (or error) holds text; false on time-out.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout,
                       bool inError = false) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, timeout, [&] { return (inError ? err_ : out_).find(text) != std::string::npos; });
    }
    // Waits until standard output and error together hold text (a log written to either).
    bool WaitForAnyOutput(std::string_view text, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return out_.find(text) != std::string::npos || err_.find(text) != std::string::npos;
        });
    }
    // Waits until done(output, errors) holds; false on time-out.
    template <typename Done>
    bool WaitForOutputs(Done done, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(out_, err_); });
    }
    std::string Output() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string Errors() const {
        std::lock_guard lock(mutex_);
        return err_;
    }

    void Signal(int sig) {
        if (!reaped_) kill(pid_, sig);
    }

    // Waits for the end (killing the child after timeout) and collects the rest of its output.
    RunResult Wait(std::chrono::milliseconds timeout) {
        RunResult result;
        if (!Reap(timeout)) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            Reap(std::chrono::seconds(10));
        }
        CloseInput();
        JoinReaders();
        result.exitCode = status_;
        result.out = Output();
        result.err = Errors();
        return result;
    }

private:
    void Collect(int fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            into.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        close(fd);
    }
    void JoinReaders() {
        if (outReader_.joinable()) outReader_.join();
        if (errReader_.joinable()) errReader_.join();
    }
    // Waits at most timeout for the child's end.
    bool Reap(std::chrono::milliseconds timeout) {
        if (reaped_) return true;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            if (r < 0 && errno != EINTR) {
                reaped_ = true;
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pidfd_ >= 0) {
                pollfd p{pidfd_, POLLIN, 0};
                poll(&p, 1, static_cast<int>(left.count()));
            } else {
                // A kernel without pidfds: look again shortly.
                std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
            }
        }
    }

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdin_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    std::thread outReader_, errReader_;
};

// Runs a program to its end with the given standard input.
inline RunResult RunProgramToEnd(const std::vector<std::string>& argv,
                                 const std::filesystem::path& cwd, std::string_view input = {},
                                 std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    Process p(argv, cwd, {}, input);
    p.CloseInput();
    return p.Wait(timeout);
}

}  // namespace support
