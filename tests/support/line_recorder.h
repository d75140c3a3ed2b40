// The chip's side of a line for a test of the line alone: it keeps what the line reported
// (data bytes in order, modem-line states) so that a test can wait for a report and then
// look at everything that came.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "platform/host/line.h"

namespace support {

class LineRecorder final : public LineEvents {
public:
    // Everything reported so far.
    struct Seen {
        std::string received;  // the data bytes, in order
        std::string log;       // "D<bytes>" for data and "L<dcd><cts>" for a state, in order
        ModemLines last;       // the latest state
        int reports = 0;       // how many states came
    };

    void OnReceive(const uint8_t* data, size_t size) override {
        std::lock_guard lock(mutex_);
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        seen_.received += bytes;
        seen_.log += "D" + bytes;
        changed_.notify_all();
    }
    void OnModemLines(ModemLines lines) override {
        std::lock_guard lock(mutex_);
        seen_.log += std::string("L") + (lines.dcd ? '1' : '0') + (lines.cts ? '1' : '0');
        seen_.last = lines;
        ++seen_.reports;
        changed_.notify_all();
    }

    // True as soon as done(seen) holds (woken by each report); false when it still does not
    // after timeout, which only a broken line reaches.
    template <typename Done>
    bool WaitUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(std::as_const(seen_)); });
    }
    bool WaitReceived(const std::string& text) {
        return WaitUntil([&](const Seen& s) { return s.received == text; });
    }
    // Waits for a report of exactly these lines being the latest.
    bool WaitLines(ModemLines lines) {
        return WaitUntil([&](const Seen& s) { return s.reports > 0 && s.last == lines; });
    }
    bool WaitLog(const std::string& text) {
        return WaitUntil([&](const Seen& s) { return s.log == text; });
    }

    Seen Snapshot() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::string Log() { return Snapshot().log; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Seen seen_;
};

}  // namespace support
