// The tests' COM line: an in-memory LineBackend a test puts behind a chip (AttachTestLine in
// platform/testing/hooks.h) to play the modem and the caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/line.h"
#include "platform/host/line_event_relay.h"

// An in-memory line for tests, playing the modem and the caller behind it:
// feed the caller's bytes, read what the door sent, set DCD and CTS, see DTR.
// Starts with carrier and CTS on and DTR as the chip drives it.
class TestLine : public LineBackend {
public:
    TestLine();
    ~TestLine() override;

    // Caller side.
    void Feed(const std::string& bytes);  // bytes from the caller
    void SetCarrier(bool on);             // DCD
    void SetCts(bool on);                 // CTS
    void SetLines(ModemLines lines);      // all four at once
    std::string Sent() const;             // everything the door sent so far
    std::string TakeSent();               // ... and forget it
    bool WaitForSent(size_t count,
                     std::chrono::milliseconds timeout) const;  // count bytes sent in all
    bool Dtr() const;
    bool Rts() const;
    LineSettings Settings() const;
    std::vector<bool> DtrHistory() const;  // every DTR level the chip set, in order
    // Times at which each byte left the chip (for pacing measurements).
    std::vector<std::chrono::steady_clock::time_point> SendTimes() const;

    // LineBackend
    void Start(LineEvents* events) override;
    void Stop() override;
    void SendByte(uint8_t byte) override;
    void SetControlLines(bool dtr, bool rts) override;
    void SetLineSettings(const LineSettings& settings) override;

private:
    ModemLines Lines() const;  // the modem lines as they stand
    void Report(ModemLines lines);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    LineEventRelay relay_;  // taken before mutex_, never while holding it
    ModemLines lines_;
    std::string sent_;
    size_t sentTotal_ = 0;
    std::vector<std::chrono::steady_clock::time_point> sendTimes_;
    bool dtr_ = true;
    bool rts_ = true;
    std::vector<bool> dtrHistory_;
    LineSettings settings_;
};
