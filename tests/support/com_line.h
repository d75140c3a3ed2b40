// Waiting until the door's output has left: the driver's transmit ring is empty and the chip
// has sent its last byte, so a test line holds everything the door sent.
#pragma once

#include <chrono>

#include "platform/pc/uart.h"
#include "serial/com.h"
#include "support/wait.h"

namespace support {

// False when the output is still not out after timeout (a closed port has nothing to send).
inline bool DrainComOutput(std::chrono::milliseconds timeout) {
    if (!ComPort().open) return true;
    WaitUntil([] { return ComPort().tx_count.load() == 0; }, timeout,
              std::chrono::microseconds(200));
    return WaitTransmitIdle(ComPort().port, timeout);
}

}  // namespace support
