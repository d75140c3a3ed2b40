// Running a caller script. Everything here is driven by the modem's one event loop, so a script
// step never blocks the door's side of the modem.
#include "modemsim/script_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "modemsim/script_text.h"
#include "modemsim/socket_io.h"

// POSIX leaves declaring environ to the program; glibc declares it only with _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace modemsim {

namespace {

// Door output kept for expects; beyond this the oldest half is dropped.
constexpr size_t kHeardLimit = 1 << 20;

// A pidfd turns readable when the process ends, so poll can wait for it. On -1, whether from a
// failed call or a missing one, OnTime checks for the end instead.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

ScriptRunner::ScriptRunner(std::shared_ptr<const CallerScript> script, ScriptHooks hooks)
    : script_(std::move(script)), hooks_(std::move(hooks)) {}

// Stopping a running program can wait for it and writes to the log, so the hooks must still work
// at this point.
ScriptRunner::~ScriptRunner() {
    StopProgram();
}

// Names the step at step_, so call it before moving on. Past the last step the line is given as 0.
std::string ScriptRunner::Where() const {
    const int line = step_ < script_->steps.size() ? script_->steps[step_].line : 0;
    return "script " + script_->name + " line " + std::to_string(line) + ": ";
}

void ScriptRunner::Start(Clock::time_point now) {
    hooks_.log("script " + script_->name + ": started");
    Advance(now);
}

// step_ stays on the failed step. Callers must return straight afterwards, as the script is no
// longer running.
void ScriptRunner::Fail(const std::string& why) {
    hooks_.log(Where() + why + "; the script failed");
    StopProgram();
    waiting_ = false;
    state_ = State::Failed;
}

void ScriptRunner::Advance(Clock::time_point now) {
    while (state_ == State::Running && !waiting_) {
        if (step_ >= script_->steps.size()) {
            state_ = State::Done;
            hooks_.log("script " + script_->name + ": done");
            return;
        }
        const ScriptStep& step = script_->steps[step_];
        switch (step.kind) {
            case StepKind::Expect: {
                const size_t at = heard_.find(step.text);
                if (at != std::string::npos) {
                    heard_.erase(0, at + step.text.size());
                    hooks_.log(Where() + "heard \"" + Printable(step.text) + "\"");
                    ++step_;
                } else {
                    waiting_ = true;
                    deadline_ = now + std::chrono::milliseconds(step.ms);
                }
                break;
            }
            case StepKind::Send:
                hooks_.log(Where() + "send \"" + Printable(step.text) + "\"");
                hooks_.send(step.text);
                ++step_;
                break;
            case StepKind::Pause:
                waiting_ = true;
                deadline_ = now + std::chrono::milliseconds(step.ms);
                break;
            case StepKind::Hangup:
                DoAside(step, step.kind);
                ++step_;
                return;
            case StepKind::Disconnect:
            case StepKind::Cts:
                DoAside(step, step.kind);
                ++step_;
                break;
            case StepKind::Later:
                scheduled_.emplace_back(now + std::chrono::milliseconds(step.ms), step);
                ++step_;
                break;
            case StepKind::Dir: {
                std::filesystem::path dir = step.text;
                if (dir.is_relative()) dir = std::filesystem::path(script_->dir) / dir;
                std::error_code ec;
                std::filesystem::create_directories(dir, ec);
                if (ec) {
                    Fail("cannot make directory " + dir.string() + ": " + ec.message());
                    return;
                }
                workDir_ = dir.string();
                ++step_;
                break;
            }
            case StepKind::Run:
                if (!StartProgram(step)) return;
                waiting_ = true;
                break;
            case StepKind::Log:
                hooks_.log(Where() + step.text);
                ++step_;
                break;
        }
    }
}

void ScriptRunner::DoAside(const ScriptStep& step, StepKind kind) {
    const std::string where =
        "script " + script_->name + " line " + std::to_string(step.line) + ": ";
    switch (kind) {
        case StepKind::Hangup:
            hooks_.log(where + "hang up");
            StopProgram();
            waiting_ = false;
            state_ = State::Done;
            hooks_.hangup();
            break;
        case StepKind::Disconnect:
            hooks_.log(where + "disconnect the door");
            hooks_.disconnect();
            break;
        case StepKind::Cts:
            if (step.on && ctsOff_) {
                hooks_.log(where + "CTS on (" + std::to_string(bytesWhileCtsOff_) +
                           " bytes from the door while CTS was off)");
            } else {
                hooks_.log(where + (step.on ? "CTS on" : "CTS off"));
            }
            ctsOff_ = !step.on;
            bytesWhileCtsOff_ = 0;
            hooks_.cts(step.on);
            break;
        default:
            hooks_.log(where + step.text);
            break;
    }
}

void ScriptRunner::OnDoorData(std::string_view bytes, Clock::time_point now) {
    if (state_ != State::Running) return;
    if (ctsOff_) bytesWhileCtsOff_ += bytes.size();
    if (child_ > 0) {
        if (childFd_ >= 0) {
            toChild_.append(bytes);
            (void)Flush(childFd_, toChild_);
        }
        return;
    }
    heard_.append(bytes);
    if (heard_.size() > kHeardLimit) heard_.erase(0, heard_.size() / 2);
    const ScriptStep* step = step_ < script_->steps.size() ? &script_->steps[step_] : nullptr;
    if (waiting_ && step && step->kind == StepKind::Expect &&
        heard_.find(step->text) != std::string::npos) {
        waiting_ = false;
        Advance(now);
    }
}

void ScriptRunner::OnTime(Clock::time_point now) {
    if (state_ != State::Running) return;
    for (size_t i = 0; i < scheduled_.size() && state_ == State::Running;) {
        if (scheduled_[i].first > now) {
            ++i;
            continue;
        }
        const ScriptStep due = scheduled_[i].second;
        scheduled_.erase(scheduled_.begin() + std::ptrdiff_t(i));
        DoAside(due, due.then);
    }
    if (state_ != State::Running) return;
    if (child_ > 0 && childPid_ < 0) {
        // Without a pidfd the program's end is looked for at each wake-up.
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) == child_) ProgramEnded(status, now);
        return;
    }
    if (!waiting_ || child_ > 0 || now < deadline_) return;
    const ScriptStep& step = script_->steps[step_];
    if (step.kind == StepKind::Expect) {
        Fail("\"" + Printable(step.text) + "\" did not come within " +
             std::to_string(step.ms / 1000) + " s");
        return;
    }
    waiting_ = false;
    ++step_;
    Advance(now);
}

std::optional<Clock::time_point> ScriptRunner::Deadline() const {
    if (state_ != State::Running) return std::nullopt;
    std::optional<Clock::time_point> next;
    for (const auto& [due, step] : scheduled_)
        if (!next || due < *next) next = due;
    const auto sooner = [&](Clock::time_point t) { return next && *next < t ? *next : t; };
    if (child_ > 0) {
        if (childPid_ < 0) return sooner(Clock::now() + std::chrono::milliseconds(100));
        return next;
    }
    if (waiting_) return sooner(deadline_);
    return next;
}

// POLLOUT is asked for only while input is queued; a socket with room is always writable and would
// keep the loop spinning.
void ScriptRunner::AddPollFds(std::vector<pollfd>& fds) const {
    if (child_ <= 0) return;
    if (childFd_ >= 0)
        fds.push_back({childFd_, short(POLLIN | (toChild_.empty() ? 0 : POLLOUT)), 0});
    if (childPid_ >= 0) fds.push_back({childPid_, POLLIN, 0});
}

void ScriptRunner::OnPoll(const std::vector<pollfd>& fds, Clock::time_point now) {
    if (child_ <= 0) return;
    // The end is handled after the loop because ProgramEnded may start the next program, whose
    // descriptors can reuse these numbers and match old poll entries.
    bool ended = false;
    for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (p.fd == childFd_ && childFd_ >= 0) {
            if (p.revents & POLLOUT) {
                (void)Flush(childFd_, toChild_);
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t n = read(childFd_, buffer, sizeof buffer);
                if (n > 0) {
                    hooks_.send(std::string_view(buffer, size_t(n)));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    close(childFd_);  // the program closed its output; wait for its end
                    childFd_ = -1;
                }
            }
        } else if (p.fd == childPid_ && childPid_ >= 0) {
            ended = true;
        }
    }
    if (ended) {
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) == child_) ProgramEnded(status, now);
    }
}

bool ScriptRunner::StartProgram(const ScriptStep& step) {
    int pair[2];
    // One end becomes the program's standard input and output. Both ends close on exec, but the
    // copies made by dup2 stay open in the program.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        Fail(std::string("cannot make the program's line: ") + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir_.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir_.c_str());
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : step.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The modem ignores SIGPIPE; the program gets the usual default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the program's end must go, or reading would never report the end of its output.
    close(pair[1]);
    // posix_spawnp returns its error code and need not set errno, hence strerror(rc).
    if (rc != 0) {
        close(pair[0]);
        Fail("cannot run " + step.args[0] + ": " + std::strerror(rc));
        return false;
    }
    // Keeps reads and writes from stalling the event loop. It also lets the last read in
    // ProgramEnded stop when another process still holds the far end.
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    child_ = pid;
    childFd_ = pair[0];
    // Despite its name, childPid_ holds the pidfd or -1; the process id is in child_.
    childPid_ = OpenPidFd(pid);
    std::string command;
    for (const std::string& a : step.args) command += (command.empty() ? "" : " ") + a;
    hooks_.log(Where() + "run " + command + (workDir_.empty() ? "" : " in " + workDir_));
    return true;
}

// Call this only after waitpid has collected the program. Exit code 0 moves the script on; any
// other code or a signal fails it.
void ScriptRunner::ProgramEnded(int status, Clock::time_point now) {
    // Whatever the program wrote before it ended still belongs to the call.
    if (childFd_ >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(childFd_, buffer, sizeof buffer)) > 0)
            hooks_.send(std::string_view(buffer, size_t(n)));
        close(childFd_);
        childFd_ = -1;
    }
    if (childPid_ >= 0) close(childPid_);
    childPid_ = -1;
    // Cleared before Fail or Advance, because Fail calls StopProgram, which would otherwise signal
    // a process id that may already belong to another process.
    child_ = -1;
    toChild_.clear();
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::string how = WIFEXITED(status)
                                ? "exited with " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status));
    if (!ok) {
        Fail("the program " + how);
        return;
    }
    hooks_.log(Where() + "the program " + how);
    waiting_ = false;
    ++step_;
    Advance(now);
}

// Asks with SIGTERM and allows 2000 ms when there is a pidfd to wait on; without one SIGKILL
// follows at once. The id cannot be reused before waitpid collects it.
void ScriptRunner::StopProgram() {
    if (child_ > 0) {
        kill(child_, SIGTERM);
        bool gone = false;
        if (childPid_ >= 0) {
            pollfd p{childPid_, POLLIN, 0};
            gone = poll(&p, 1, 2000) == 1;
        }
        if (!gone) kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        hooks_.log("script " + script_->name + ": stopped the running program");
    }
    if (childFd_ >= 0) close(childFd_);
    if (childPid_ >= 0) close(childPid_);
    // With the fields reset, a second call does nothing, as when the destructor runs after Fail.
    child_ = -1;
    childFd_ = childPid_ = -1;
    toChild_.clear();
}

}  // namespace modemsim
