// The part every line backend shares: telling its chip what happened (LineEvents) so that
// Stop is safe. Every event is delivered under the relay's lock, so Stop returns only once no
// event call is running and none will come. The lock order is the same in every backend: the
// relay's lock first, then the line's own state lock, and the line's own lock is never held
// while an event is delivered (the chip calls the line with its own lock held).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/host/line.h"

class LineEventRelay {
public:
    // Begins reporting to events: the modem lines currentLines() answers (called under the
    // relay's lock, so no change slips in between) are reported at once.
    template <typename CurrentLines>
    void Start(LineEvents* events, CurrentLines currentLines) {
        std::lock_guard lock(mutex_);
        const ModemLines lines = currentLines();
        events_ = events;
        events_->OnModemLines(lines);
    }

    // Stops reporting; waits out an event being delivered.
    void Stop() {
        std::lock_guard lock(mutex_);
        events_ = nullptr;
    }

    // Bytes from the far end, to the chip if one listens.
    void Receive(const uint8_t* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        if (events_) events_->OnReceive(data, size);
    }

    // A change of the modem lines: update() runs under the relay's lock, takes the line's
    // own lock where it needs one, and answers the lines to report, or nothing.
    template <typename Update>
    void ReportLines(Update update) {
        std::lock_guard lock(mutex_);
        const std::optional<ModemLines> lines = update();
        if (lines && events_) events_->OnModemLines(*lines);
    }

private:
    std::mutex mutex_;
    LineEvents* events_ = nullptr;
};
