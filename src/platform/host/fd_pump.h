// A thread that moves bytes between a file descriptor (a socket, a serial
// device, a pseudo-terminal) and its owner without ever blocking the owner:
// writes are queued, reads are handed over as they come, and a closed or
// failed descriptor is reported once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/unique_fd.h"

class FdPump {
public:
    using ReadHandler = std::function<void(const uint8_t* data, size_t size)>;

    // Takes ownership of fd (made non-blocking). onTick, when given, runs on the
    // pump's thread about every tickMs milliseconds.
    FdPump(UniqueFd fd, ReadHandler onRead, std::function<void()> onClosed,
           std::function<void()> onTick = {}, int tickMs = -1);
    ~FdPump();  // stops the thread and closes fd

    void Start();
    // Queues bytes to be written; dropped once the descriptor is closed.
    void Write(const std::string& bytes);
    // Waits (at most timeoutMs) until every queued byte has been written.
    bool Flush(int timeoutMs);
    // Waits (at most timeoutMs) until the descriptor has closed or failed.
    bool WaitClosed(int timeoutMs);
    bool Closed() const { return closed_.load(); }
    int fd() const { return fd_.get(); }

private:
    void Run();
    void Wake();

    UniqueFd fd_;
    UniqueFd wakeFd_;
    ReadHandler onRead_;
    std::function<void()> onClosed_;
    std::function<void()> onTick_;
    int tickMs_;
    std::mutex mutex_;
    std::condition_variable settled_;  // out_ written, or the descriptor closed
    std::string out_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::thread thread_;
};
