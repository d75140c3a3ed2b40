// The serial line as a host serial device (or a pseudo-terminal standing in
// for one): raw 8 bits at the programmed rate, DTR and RTS from MCR, DCD and
// CTS into MSR.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/host/line.h"

// How a device's modem lines are read and waited for: the kernel's TIOCMGET and TIOCMIWAIT,
// or a stand-in for tests.
class ModemLineIo {
public:
    virtual ~ModemLineIo() = default;
    // The TIOCM_ bits now; false when the device has no modem lines (a pseudo-terminal).
    virtual bool Get(int fd, int& bits) = 0;
    // Blocks until DCD, CTS, DSR or RI changes: 0 then, else the errno (EINTR once Interrupt
    // was called; EINVAL or ENOTTY when the driver cannot wait so).
    virtual int Wait(int fd) = 0;
    // Makes a Wait under way on waiter return soon (it is called until waiter has ended).
    virtual void Interrupt(std::thread& waiter) = 0;
};

// Opens the device without hanging up: HUPCL is cleared so that neither this
// open nor the close drops DTR, and CLOCAL keeps reads going without carrier.
// A device that reports no modem lines (a pseudo-terminal) reads as carrier
// and CTS on while it is open. nullptr when the device cannot be opened, with the system's
// reason ("No such file or directory", "not a serial device") in *error. io, when given,
// stands in for the kernel's modem-line calls.
std::unique_ptr<LineBackend> OpenSerialDeviceLine(const std::string& path,
                                                  std::string* error = nullptr,
                                                  std::shared_ptr<ModemLineIo> io = nullptr);
