// The owner of a host descriptor: it closes the descriptor when it goes, so no path out of a
// function (an early error return above all) leaks one, and a descriptor has one owner at a
// time (it moves, it is never copied).
#pragma once

#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes over fd (-1: none).
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // The descriptor, still owned (-1 when there is none).
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }
    // Gives the descriptor up without closing it; the caller owns it now.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held (its error unseen) and takes fd in its place.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor now: 0, or the errno of a close that reported a failure (a write
    // the kernel could not finish). The descriptor is gone either way: Linux releases it even
    // when close fails, with EINTR too, so a close is never retried.
    int close() noexcept;

private:
    int fd_ = -1;
};

// The two ends of a new pipe, flags as pipe2 takes them (O_CLOEXEC ...); false with errno
// set when the host refuses one, and both ends left empty.
struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};
[[nodiscard]] bool MakePipe(PipeEnds& ends, int flags);
