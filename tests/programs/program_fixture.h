// What the black-box tests share: temporary directories, child processes with their output
// collected, a modemsim on a loopback port, a demo board made by "tagbbs init", and a door run
// in the board's door directory with VRDXHOST.CFG pointing COM1 at the modem.
//
// Typical use:
//
//     programs::ModemSim modem({"--script", script});       // a caller on line
//     programs::Board board(modem.Url());                    // tagbbs init, COM1 = the modem
//     programs::RunResult r = board.RunDoor({"2400", "60", "2", "1", "1"}, "\r");
//     EXPECT_EQ(r.exitCode, 0);
//     EXPECT_THAT(board.ReadDoorFile("VERDEX.LOG"), HasSubstr("Returning user to TAG"));
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/config_record.h"
#include "records/records.h"

namespace programs {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A built program: VERDEX_BIN_DIR from the environment (ctest sets it), else the build's own.
inline std::string BinPath(std::string_view program) {
    const char* dir = std::getenv("VERDEX_BIN_DIR");
    std::string base = dir && *dir ? dir : VERDEX_BIN_DIR;
    return base + "/" + std::string(program);
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteWholeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The lines of a DOS text file without their CR LF.
inline std::vector<std::string> DosLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/verdex-bb-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// How a child process ended and what it wrote.
struct RunResult {
    int exitCode = -1;      // the exit status; 128 + signal when a signal ended it
    bool timedOut = false;  // it had to be killed
    std::string out;        // standard output
    std::string err;        // standard error
};

// A child process with standard input, output and error on pipes; output is collected by
// reader threads, so the child never blocks on a full pipe.
class Process {
public:
    Process(const std::vector<std::string>& argv, const fs::path& cwd,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        stdin_ = in[1];
        fcntl(stdin_, F_SETFD, FD_CLOEXEC);
        fcntl(out[0], F_SETFD, FD_CLOEXEC);
        fcntl(err[0], F_SETFD, FD_CLOEXEC);
        outReader_ = std::thread([this, fd = out[0]] { Collect(fd, out_); });
        errReader_ = std::thread([this, fd = err[0]] { Collect(fd, err_); });
    }
    ~Process() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            Reap(std::chrono::steady_clock::now() + 10s);
        }
        CloseInput();
        if (outReader_.joinable()) outReader_.join();
        if (errReader_.joinable()) errReader_.join();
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
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (!Reap(deadline)) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            Reap(std::chrono::steady_clock::now() + 10s);
        }
        CloseInput();
        if (outReader_.joinable()) outReader_.join();
        if (errReader_.joinable()) errReader_.join();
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
    // Polls for the child's end until deadline (a few milliseconds apart; test helper only).
    bool Reap(std::chrono::steady_clock::time_point deadline) {
        if (reaped_) return true;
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
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    std::thread outReader_, errReader_;
};

// Runs a program to its end with the given standard input.
inline RunResult RunProgramToEnd(const std::vector<std::string>& argv, const fs::path& cwd,
                                 std::string_view input = {},
                                 std::chrono::milliseconds timeout = 120s) {
    Process p(argv, cwd);
    p.Write(input);
    p.CloseInput();
    return p.Wait(timeout);
}

// modemsim on a loopback port it picks itself (port 0), run from dir. args are the rest of
// its command line (the call's script, a phone book, ...; see modemsim --help). The port is
// read from its "listening on port N" line.
class ModemSim {
public:
    explicit ModemSim(std::vector<std::string> args = {}, const fs::path& dir = "/tmp") {
        std::vector<std::string> argv = {BinPath("modemsim"), "--port", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        process_.emplace(argv, dir);
        if (!process_->WaitForOutput("listening on port ", 20s))
            throw std::runtime_error("modemsim did not start: " + process_->Errors());
        const std::string out = process_->Output();
        const std::size_t at = out.find("listening on port ") + 18;
        port_ = std::atoi(out.c_str() + at);
        if (port_ <= 0) throw std::runtime_error("modemsim gave no port: " + out);
    }
    ~ModemSim() {
        if (process_) {
            process_->Signal(SIGTERM);
            process_->Wait(10s);
        }
    }
    int Port() const { return port_; }
    std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    // What modemsim has logged so far (its commands and replies go to standard error).
    std::string Log() const { return process_->Errors() + process_->Output(); }
    Process& Raw() { return *process_; }

private:
    std::optional<Process> process_;
    int port_ = 0;
};

// A demo board made by "tagbbs init" in a temporary directory, COM1 of the door directory's
// VRDXHOST.CFG set to comLine (empty: left as tagbbs writes it, no line).
class Board {
public:
    explicit Board(const std::string& comLine = {}) {
        std::vector<std::string> argv = {BinPath("tagbbs"), "init", dir_.Path().string()};
        if (!comLine.empty()) {
            argv.push_back("--com1");
            argv.push_back(comLine);
        }
        RunResult r = RunProgramToEnd(argv, dir_.Path());
        if (r.exitCode != 0) throw std::runtime_error("tagbbs init failed: " + r.err);
    }

    fs::path Root() const { return dir_.Path(); }
    fs::path DoorDir() const { return dir_.Path() / "DOORS/VERDEX"; }
    fs::path DataDir() const { return dir_.Path() / "BBS/DATA"; }
    fs::path BbsDir() const { return dir_.Path() / "BBS"; }

    std::string ReadDoorFile(std::string_view name) const {
        return ReadWholeFile(DoorDir() / name);
    }
    void WriteDoorFile(std::string_view name, std::string_view bytes) const {
        WriteWholeFile(DoorDir() / name, bytes);
    }
    bool DoorFileExists(std::string_view name) const { return fs::exists(DoorDir() / name); }
    void RemoveDoorFile(std::string_view name) const { fs::remove(DoorDir() / name); }

    // Points COM1 at another line (or none: empty) in VRDXHOST.CFG, keeping the other lines.
    void SetComLine(const std::string& comLine) const {
        std::string cfg;
        for (const std::string& line : DosLines(ReadDoorFile("VRDXHOST.CFG"))) {
            if (line.rfind("COM1=", 0) == 0 || line.rfind("; COM1=", 0) == 0) continue;
            cfg += line + "\r\n";
        }
        if (!comLine.empty()) cfg += "COM1=" + comLine + "\r\n";
        WriteDoorFile("VRDXHOST.CFG", cfg);
    }

    // VRDX100.DAT as a record, and back.
    ConfigRecord Config() const {
        ConfigRecord c{};
        std::string bytes = ReadDoorFile("VRDX100.DAT");
        std::memcpy(&c, bytes.data(), std::min(bytes.size(), sizeof c));
        return c;
    }
    void WriteConfig(const ConfigRecord& c) const {
        WriteDoorFile("VRDX100.DAT", std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
    }

    // Record n of USER.LST, and back.
    UserRecord User(int n) const {
        UserRecord u{};
        std::string bytes = ReadWholeFile(DataDir() / "USER.LST");
        if (bytes.size() >= (n + 1) * sizeof u)
            std::memcpy(&u, bytes.data() + n * sizeof u, sizeof u);
        return u;
    }
    void WriteUser(int n, const UserRecord& u) const {
        std::string bytes = ReadWholeFile(DataDir() / "USER.LST");
        if (bytes.size() < (n + 1) * sizeof u) bytes.resize((n + 1) * sizeof u, '\0');
        std::memcpy(bytes.data() + n * sizeof u, &u, sizeof u);
        WriteWholeFile(DataDir() / "USER.LST", bytes);
    }

    // Starts verdex in the door directory with args; keys go to its standard input (the
    // local keyboard), which stays open until the run ends unless closeInput is set.
    std::unique_ptr<Process> StartDoor(const std::vector<std::string>& args,
                                       std::string_view keys = {}, bool closeInput = false) const {
        std::vector<std::string> argv = {BinPath("verdex")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto p = std::make_unique<Process>(argv, DoorDir());
        p->Write(keys);
        if (closeInput) p->CloseInput();
        return p;
    }
    // Runs verdex to its end.
    RunResult RunDoor(const std::vector<std::string>& args, std::string_view keys = {},
                      std::chrono::milliseconds timeout = 120s) const {
        return StartDoor(args, keys, true)->Wait(timeout);
    }

private:
    TempDir dir_;
};

}  // namespace programs
