// The serial line as a host serial device (or a pseudo-terminal standing in
// for one): raw 8 bits at the programmed rate, DTR and RTS from MCR, DCD and
// CTS into MSR.
#pragma once

#include <memory>
#include <string>

#include "platform/host/line.h"

// Opens the device without hanging up: HUPCL is cleared so that neither this
// open nor the close drops DTR, and CLOCAL keeps reads going without carrier.
// A device that reports no modem lines (a pseudo-terminal) reads as carrier
// and CTS on while it is open. nullptr when the device cannot be opened, with the system's
// reason ("No such file or directory", "not a serial device") in *error.
std::unique_ptr<LineBackend> OpenSerialDeviceLine(const std::string& path,
                                                  std::string* error = nullptr);
