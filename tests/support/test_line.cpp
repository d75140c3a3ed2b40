// The in-memory line: a modem and caller played by a test.
#include "support/test_line.h"

#include <optional>

// Plays both ends of an in-memory serial line. Caller bytes and modem line changes go out through
// relay_ to the LineEvents given to Start, while what the chip sends or sets is recorded under
// mutex_ and handed to the test as copies. Where both are involved, relay_ comes first and mutex_
// is locked inside its callback, so no method here enters relay_ with mutex_ held.
TestLine::TestLine() {
    lines_ = {true, true, false, true};
}

TestLine::~TestLine() = default;

void TestLine::Feed(const std::string& bytes) {
    relay_.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

ModemLines TestLine::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void TestLine::SetCarrier(bool on) {
    // Lines() has released mutex_ again before SetLines enters the relay, which keeps the lock
    // order.
    ModemLines lines = Lines();
    lines.dcd = on;
    SetLines(lines);
}

void TestLine::SetCts(bool on) {
    ModemLines lines = Lines();
    lines.cts = on;
    SetLines(lines);
}

void TestLine::SetLines(ModemLines lines) {
    relay_.ReportLines([&] {
        std::lock_guard lock(mutex_);
        lines_ = lines;
        return std::optional<ModemLines>(lines);
    });
}

std::string TestLine::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::string TestLine::TakeSent() {
    std::lock_guard lock(mutex_);
    std::string out;
    out.swap(sent_);
    return out;
}

// Counts from construction, since TakeSent empties sent_ but leaves sentTotal_ alone: after 5
// bytes were sent and taken, waiting for 3 more needs a count of 8.
bool TestLine::WaitForSent(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sentTotal_ >= count; });
}

bool TestLine::Dtr() const {
    std::lock_guard lock(mutex_);
    return dtr_;
}

bool TestLine::Rts() const {
    std::lock_guard lock(mutex_);
    return rts_;
}

LineSettings TestLine::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<bool> TestLine::DtrHistory() const {
    std::lock_guard lock(mutex_);
    return dtrHistory_;
}

std::vector<std::chrono::steady_clock::time_point> TestLine::SendTimes() const {
    std::lock_guard lock(mutex_);
    return sendTimes_;
}

void TestLine::Start(LineEvents* events) {
    relay_.Start(events, [&] { return Lines(); });
}

void TestLine::Stop() {
    relay_.Stop();
}

void TestLine::SendByte(uint8_t byte) {
    std::lock_guard lock(mutex_);
    sent_ += char(byte);
    ++sentTotal_;
    sendTimes_.push_back(std::chrono::steady_clock::now());
    changed_.notify_all();
}

void TestLine::SetControlLines(bool dtr, bool rts) {
    std::lock_guard lock(mutex_);
    // Only a change is recorded, and dtr_ starts true: the calls true, false, false, true leave
    // the history false, true.
    if (dtr != dtr_) dtrHistory_.push_back(dtr);
    dtr_ = dtr;
    rts_ = rts;
    changed_.notify_all();
}

void TestLine::SetLineSettings(const LineSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    changed_.notify_all();
}

void TestLine::Report(ModemLines lines) {
    SetLines(lines);
}
