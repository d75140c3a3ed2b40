// Running a child program on the serial line. The child's pseudo-terminal is
// raw, so the transfer protocol sees the line's bytes unchanged. Its standard
// error, where such programs report their progress, is read through a pipe and
// written through the console line by line, as those programs wrote into the
// PC's text window: on a terminal it shows in the door's window instead of
// being scribbled over the drawn screen, and headless it takes lines of its own
// in the transcript.
//
// The relay is paced as the driver paces its own output: while CTS is low nothing of the
// child's reaches the line, and the line's rate bounds both directions. The child is tied to
// the line: a dropped carrier, a line that is gone, the caller's time or a signal to the
// program hangs it up, and it is killed when it does not end soon after.
#include "platform/pc/child_on_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/host/unique_fd.h"
#include "platform/host/wake.h"
#include "platform/pc/console.h"
#include "platform/pc/uart.h"

namespace {

// Opens a raw pseudo-terminal pair: the master for us, the slave for the child.
bool OpenRawPty(UniqueFd& master, UniqueFd& slave) {
    master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) return false;
    char name[128];
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
        ptsname_r(master.get(), name, sizeof name) != 0) {
        master.reset();
        return false;
    }
    slave.reset(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) {
        master.reset();
        return false;
    }
    termios t{};
    if (tcgetattr(slave.get(), &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave.get(), TCSANOW, &t);
    }
    return true;
}

bool g_childStarted = false;
ChildLineEnd g_childEnd = ChildLineEnd::Exited;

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

using Clock = std::chrono::steady_clock;

// What the line delivered for the child and the relay has not yet written to it. Filled on
// the line's thread, which rings the eventfd; bounded like the driver's receive side: past
// the bound bytes are dropped (an overrun), never stored.
struct Inbound {
    std::mutex mutex;
    std::string bytes;
    UniqueFd eventFd;
};
constexpr size_t kInboundLimit = 4096;

void DrainEventFd(int fd) {
    uint64_t count = 0;
    [[maybe_unused]] auto n = read(fd, &count, sizeof count);
}

// Hangs up the child's pseudo-terminal: its process group gets SIGHUP, and the line's end
// of the terminal is closed, so a read or write of the child fails from now on.
void HangUp(pid_t pid, UniqueFd& master) {
    kill(-pid, SIGHUP);
    kill(pid, SIGHUP);
    master.reset();
}

// Why the child must stop now, or Exited while nothing says so.
ChildLineEnd LineVerdict(int port, bool hadCarrier, const ChildLineTie& tie) {
    if (TerminationSignalled()) return ChildLineEnd::Signalled;
    const ModemLines lines = ComModemLines(port);
    if (!lines.cts && !lines.dsr && !lines.dcd) return ChildLineEnd::LineGone;
    if (hadCarrier && !lines.dcd) return ChildLineEnd::CarrierLost;
    if (tie.timeUpAtMs >= 0 && NowMilliseconds() >= tie.timeUpAtMs) return ChildLineEnd::TimeUp;
    return ChildLineEnd::Exited;
}

// The relay between the child's pseudo-terminal and the line, run on the calling thread
// until the child has ended: its bytes go to the line while CTS is on, no faster than the
// line's rate and never more than the transmit window ahead of it; the line's bytes go to
// the child at the line's rate; its standard error goes to the console. Every wait is one
// poll: on the terminal, the error pipe, the child's pidfd, the inbound eventfd and the
// platform's wake-up (rung by a modem-line change and by a signal), so a dropped carrier or
// a signal is acted on at once. Returns why the run ended; master is closed when the child
// was hung up.
ChildLineEnd Relay(int port, UniqueFd& master, int errFd, int pidFd, pid_t pid, Inbound& inbound,
                   const ChildLineTie& tie) {
    const Clock::duration ct =
        std::chrono::nanoseconds(10'000'000'000LL / std::max<uint32_t>(tie.bitsPerSecond, 1));
    const bool hadCarrier = ComModemLines(port).dcd;
    ChildErrorLines lines;
    ChildLineEnd end = ChildLineEnd::Exited;
    bool childEnded = false;
    bool masterDone = false;  // the child's side of the terminal is closed: nothing more to read
    bool hungUp = false;
    Clock::time_point outFreeAt = Clock::now();  // when the line has sent what it was given
    Clock::time_point inNextAt = Clock::now();   // when the next byte may go to the child
    Clock::time_point drainUntil = Clock::time_point::max();
    Clock::time_point killAt = Clock::time_point::max();
    for (;;) {
        Clock::time_point now = Clock::now();
        if (!hungUp && !childEnded) {
            const ChildLineEnd why = LineVerdict(port, hadCarrier, tie);
            if (why != ChildLineEnd::Exited) {
                end = why;
                hungUp = true;
                masterDone = true;
                HangUp(pid, master);
                killAt = now + std::chrono::milliseconds(kChildHangupGraceMs);
            }
        }
        if (childEnded && (hungUp || (errFd < 0 && masterDone) || now >= drainUntil)) break;
        if (hungUp && !childEnded && now >= killAt) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }

        const bool cts = ComModemLines(port).cts;
        const int ahead =
            outFreeAt > now ? int((outFreeAt - now + ct - Clock::duration(1)) / ct) : 0;
        const int room = kChildLineWindow - ahead;
        size_t pendingIn;
        {
            std::lock_guard lock(inbound.mutex);
            pendingIn = inbound.bytes.size();
        }
        const bool wantRead = master.valid() && !masterDone && cts && room > 0;
        const bool wantWrite = master.valid() && pendingIn > 0 && now >= inNextAt;

        Clock::time_point wakeAt = std::min(drainUntil, killAt);
        if (master.valid() && !masterDone && cts && room <= 0)
            wakeAt = std::min(wakeAt, outFreeAt - (kChildLineWindow - 1) * ct);
        if (master.valid() && pendingIn > 0 && now < inNextAt) wakeAt = std::min(wakeAt, inNextAt);
        if (!hungUp && tie.timeUpAtMs >= 0) {
            const int64_t left = std::max<int64_t>(tie.timeUpAtMs - NowMilliseconds(), 0);
            wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(left));
        }
        // Without a pidfd the child's end is looked for a few times a second.
        if (pidFd < 0 && !childEnded)
            wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(50));
        int timeout = -1;
        if (wakeAt != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
            timeout = int(std::clamp<int64_t>(left.count(), 0, 60000));
        }

        pollfd fds[5] = {
            {errFd, POLLIN, 0},
            {childEnded ? -1 : pidFd, POLLIN, 0},
            {(wantRead || wantWrite) ? master.get() : -1,
             short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0},
            {inbound.eventFd.get(), POLLIN, 0},
            {WakeFd(), POLLIN, 0},
        };
        // A signal interrupts the wait; the next turn looks at it.
        if (poll(fds, 5, timeout) < 0 && errno != EINTR) break;
        now = Clock::now();
        if (fds[3].revents & POLLIN) DrainEventFd(inbound.eventFd.get());
        if (fds[4].revents & POLLIN) DrainWake();

        if (pidFd < 0 && !childEnded) {
            siginfo_t info{};
            childEnded = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid == pid;
        }
        if (fds[1].revents & POLLIN) childEnded = true;
        // What the child wrote before it ended is still in the terminal and the pipe; it is
        // passed on for a short while, not for as long as something it left behind holds them.
        if (childEnded && drainUntil == Clock::time_point::max())
            drainUntil = now + std::chrono::seconds(2);

        if (errFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[512];
            const ssize_t got = read(errFd, buffer, sizeof buffer);
            if (got > 0) {
                lines.Take(buffer, static_cast<size_t>(got));
                RefreshLocalScreen();
            } else if (got == 0 || errno != EINTR) {
                errFd = -1;  // every writer closed the pipe, or it failed; the caller closes it
            }
        }
        if (master.valid() && wantRead && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            uint8_t buffer[kChildLineWindow];
            const ssize_t got = read(master.get(), buffer, size_t(room));
            if (got > 0) {
                SendRaw(port, buffer, size_t(got));
                outFreeAt = std::max(outFreeAt, now) + got * ct;
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                masterDone = true;  // the child's side is closed (EIO on a pseudo-terminal)
            }
        }
        if (master.valid() && wantWrite && (fds[2].revents & POLLOUT)) {
            std::lock_guard lock(inbound.mutex);
            const int64_t due = 1 + (now - inNextAt) / ct;
            const size_t count = std::min<size_t>({inbound.bytes.size(), size_t(kChildLineWindow),
                                                   size_t(std::max<int64_t>(due, 1))});
            const ssize_t put = write(master.get(), inbound.bytes.data(), count);
            if (put > 0) {
                inbound.bytes.erase(0, size_t(put));
                // Bytes that follow each other keep the line's rhythm; after a pause the
                // next one is due at once.
                const Clock::time_point base =
                    now - inNextAt < kChildLineWindow * ct ? inNextAt : now;
                inNextAt = base + put * ct;
            }
        }
    }
    if (errFd >= 0) {
        // What is already in the pipe, without waiting for more.
        char buffer[512];
        pollfd p{errFd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            const ssize_t got = read(errFd, buffer, sizeof buffer);
            if (got <= 0) break;
            lines.Take(buffer, static_cast<size_t>(got));
        }
    }
    lines.Finish();
    RefreshLocalScreen();
    return end;
}

}  // namespace

bool LastChildStarted() {
    return g_childStarted;
}

ChildLineEnd LastChildEnd() {
    return g_childEnd;
}

int RunChildOnComLine(int port, const std::string& program, const std::vector<std::string>& args,
                      const ChildLineTie& tie) {
    g_childStarted = false;
    g_childEnd = ChildLineEnd::Exited;
    UniqueFd master;
    UniqueFd slave;
    if (!OpenRawPty(master, slave)) return 127;
    // The child reports a failed start through this pipe; a successful exec closes it.
    PipeEnds startPipe;
    PipeEnds errPipe;
    if (!MakePipe(startPipe, O_CLOEXEC) || !MakePipe(errPipe, O_CLOEXEC)) return 127;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        // The child: every descriptor of ours is close-on-exec, and none is closed here (the
        // owners' destructors never run in it: it ends in exec or _exit).
        setsid();
        dup2(slave.get(), STDIN_FILENO);
        dup2(slave.get(), STDOUT_FILENO);
        dup2(errPipe.write.get(), STDERR_FILENO);
        execvp(program.c_str(), argv.data());
        const int error = errno;
        (void)!write(startPipe.write.get(), &error, sizeof error);
        _exit(127);
    }
    slave.reset();
    startPipe.write.reset();
    errPipe.write.reset();
    int execError = 0;
    ssize_t got;
    while ((got = read(startPipe.read.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    startPipe.read.reset();
    g_childStarted = got == 0;

    // From here on the line's bytes go to the child, and the child's to the line. The
    // line is diverted before the child's first bytes leave, so no answer to them can
    // reach the door's own receive ring instead. The sink may still run once the line is
    // given back, so it shares the queue rather than borrow it.
    auto inbound = std::make_shared<Inbound>();
    inbound->eventFd.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    DivertReceive(port, [inbound](const uint8_t* data, size_t size) {
        {
            std::lock_guard lock(inbound->mutex);
            const size_t room = kInboundLimit - std::min(kInboundLimit, inbound->bytes.size());
            inbound->bytes.append(reinterpret_cast<const char*>(data), std::min(size, room));
        }
        const uint64_t one = 1;
        [[maybe_unused]] auto n = write(inbound->eventFd.get(), &one, sizeof one);
    });

    // The console is written on this thread only, as it draws the screen: the child's
    // errors are relayed here until it ends, then it is reaped.
    UniqueFd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    g_childEnd = Relay(port, master, errPipe.read.get(), pidFd.get(), pid, *inbound, tie);
    pidFd.reset();
    errPipe.read.reset();
    // The child has ended, or was killed with a signal it cannot catch: this wait is short.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    DivertReceive(port, {});
    master.reset();
    inbound->eventFd.reset();

    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}
