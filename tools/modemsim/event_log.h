// The modem's log: one line for every command, reply, line change and call event, stamped with
// the seconds since the modem started.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace modemsim {

class EventLog {
public:
    // Writes to out (stderr or an opened log file); the file stays the caller's.
    explicit EventLog(std::FILE* out) : out_(out) {}

    void Line(const std::string& text);

private:
    std::FILE* out_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace modemsim
