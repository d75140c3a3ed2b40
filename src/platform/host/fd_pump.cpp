// The descriptor pump: one poll loop per descriptor, woken by an eventfd when
// there is something to write or it is to stop.
#include "platform/host/fd_pump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

// One thread, begun by Start, carries the bytes both ways. Write appends to out_ under mutex_ and
// wakes the poll in Run through the eventfd; Run sends from the front of out_ and hands what it
// reads to onRead_. End of file or a failed read or write sets closed_, clears out_, wakes Flush
// and WaitClosed through settled_ and calls onClosed_. The callbacks run on the pump's thread, so
// a slow one holds up the traffic.
FdPump::FdPump(UniqueFd fd, ReadHandler onRead, std::function<void()> onClosed,
               std::function<void()> onTick, int tickMs)
    : fd_(std::move(fd)),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      onRead_(std::move(onRead)),
      onClosed_(std::move(onClosed)),
      onTick_(std::move(onTick)),
      tickMs_(tickMs) {
    // Without O_NONBLOCK a read or write in Run could hang the thread, and the destructor's join
    // with it.
    fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
}

FdPump::~FdPump() {
    // stop_ goes first: were the wake consumed before it was set, Run could poll again without a
    // time-out and join would wait.
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    // The descriptor and the eventfd close with their owners, now that no thread uses them.
}

void FdPump::Start() {
    thread_ = std::thread([this] { Run(); });
}

void FdPump::Write(const std::string& bytes) {
    if (closed_) return;
    {
        std::lock_guard lock(mutex_);
        out_ += bytes;
    }
    Wake();
}

bool FdPump::Flush(int timeoutMs) {
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return out_.empty() || closed_; });
    return out_.empty();
}

bool FdPump::WaitClosed(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return settled_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return closed_.load(); });
}

void FdPump::Wake() {
    const uint64_t one = 1;
    if (wakeFd_) {
        [[maybe_unused]] auto n = write(wakeFd_.get(), &one, sizeof one);
    }
}

void FdPump::Run() {
    auto nextTick = std::chrono::steady_clock::now();
    uint8_t buffer[4096];
    while (!stop_) {
        bool wantWrite;
        {
            std::lock_guard lock(mutex_);
            wantWrite = !out_.empty();
        }
        pollfd fds[2] = {{fd_.get(), short(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                         {wakeFd_.get(), POLLIN, 0}};
        int timeout = -1;
        if (onTick_ && tickMs_ >= 0) {
            // Rounded up: a time-out rounded down would poll with 0 through the last
            // millisecond before every tick.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                nextTick - std::chrono::steady_clock::now());
            timeout = std::max<int>(0, int(left.count()));
        }
        // A descriptor that hung up reports so at once in every poll; leaving it out after closing
        // keeps the loop from spinning.
        const int n = poll(closed_ ? fds + 1 : fds, closed_ ? 1 : 2, timeout);
        if (n < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] auto r = read(wakeFd_.get(), &count, sizeof count);
        }
        bool lost = false;
        if (!closed_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = read(fd_.get(), buffer, sizeof buffer);
            if (got > 0) {
                onRead_(buffer, size_t(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                lost = true;
            }
        }
        if (!closed_ && !lost && (fds[0].revents & POLLOUT)) {
            std::string chunk;
            {
                std::lock_guard lock(mutex_);
                // A copy is sent so that Write need not wait for the system call. Write only
                // appends and only this thread removes, so when 6 of 10 bytes are accepted, the
                // erase leaves the right 4 for a later round.
                chunk = out_;
            }
            const ssize_t put = write(fd_.get(), chunk.data(), chunk.size());
            if (put > 0) {
                std::lock_guard lock(mutex_);
                out_.erase(0, size_t(put));
                if (out_.empty()) settled_.notify_all();
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                lost = true;
            }
        }
        if (lost) {
            {
                // Changed under mutex_, or a waiter that had just checked closed_ could miss the
                // notice. closed_ then shuts both branches above, so lost is set at most once.
                std::lock_guard lock(mutex_);
                closed_ = true;
                out_.clear();
            }
            settled_.notify_all();
            if (onClosed_) onClosed_();
        }
        if (onTick_ && tickMs_ >= 0 && std::chrono::steady_clock::now() >= nextTick) {
            onTick_();
            // Counted from the end of onTick_: with tickMs_ 100 and 30 ms spent inside, ticks
            // start about 130 ms apart, and late ones are not made up.
            nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs_);
        }
    }
}
