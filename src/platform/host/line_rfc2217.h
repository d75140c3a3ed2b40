// The serial line as a Telnet connection with the COM-PORT-OPTION: a client
// for the chip, on the Telnet framing of platform/telnet_codec.h.
#pragma once

#include <memory>
#include <string>

#include "platform/host/line.h"
#include "platform/host/telnet_codec.h"

// Connects to HOST:PORT and negotiates BINARY and COM-PORT-OPTION, then waits
// (at most 2 s) for the server's first modem state. nullptr when the
// connection cannot be made, with the system's reason ("Connection refused")
// in *error.
std::unique_ptr<LineBackend> OpenRfc2217Line(const std::string& hostPort,
                                             std::string* error = nullptr);
