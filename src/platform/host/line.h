// What carries a COM port's bytes: the interface between a UART and whatever stands behind it
// (a serial device, an RFC 2217 connection, a test's in-memory line), with the modem's lines and
// the frame the chip is programmed for. The chip (platform/pc/uart.h) drives a LineBackend and
// hears from it through LineEvents.
#pragma once

#include <cstddef>
#include <cstdint>

// The modem's lines as the chip's MSR sees them.
struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
    bool operator==(const ModemLines&) const = default;
};

// The frame the chip is programmed for.
struct LineSettings {
    uint32_t baud = 9600;  // 115200 / divisor
    uint8_t dataBits = 8;  // 5..8
    char parity = 'N';     // N, E, O, M (always 1) or S (always 0)
    uint8_t stopBits = 1;  // 1 or 2
    bool operator==(const LineSettings&) const = default;
};

// What a line reports to its chip. A line calls these from its own thread and
// never while holding a lock of its own.
class LineEvents {
public:
    virtual ~LineEvents() = default;
    // Bytes from the far end, in order.
    virtual void OnReceive(const uint8_t* data, size_t size) = 0;
    // The modem's lines changed (or are reported for the first time).
    virtual void OnModemLines(ModemLines lines) = 0;
};

// The far side of a chip. The chip calls these with its own lock held, so a
// line must never block in them: it queues and returns.
class LineBackend {
public:
    virtual ~LineBackend() = default;
    // Begins reporting to events; the current modem lines are reported at once.
    virtual void Start(LineEvents* events) = 0;
    // Stops reporting; after it returns no event call is running or will come.
    virtual void Stop() = 0;
    // One byte leaves the chip's shift register.
    virtual void SendByte(uint8_t byte) = 0;
    // MCR's DTR and RTS changed.
    virtual void SetControlLines(bool dtr, bool rts) = 0;
    // Divisor or LCR changed.
    virtual void SetLineSettings(const LineSettings& settings) = 0;
};
