// Inside the platform layer only: a serial device's frame at exactly the programmed rate.
// A standard rate is set as its standard speed code; the table has no 14400 or 7200, which go
// through the kernel's arbitrary-rate interface (termios2 with BOTHER), so every divisor the
// driver programs is kept.
#pragma once

#include <cstdint>

struct LineSettings;

// Sets rate, data bits, parity and stop bits of the device on fd. False when the device
// refuses them.
bool SetDeviceFrame(int fd, const LineSettings& settings);
// The output rate the device has now, in bit/s (0 when it cannot be read).
uint32_t DeviceRate(int fd);
