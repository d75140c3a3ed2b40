// The modem's sockets: listening on the loopback address and writing without blocking.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/unique_fd.h"

namespace modemsim {

// A non-blocking listening socket on 127.0.0.1:port (0: any free port); bound is the port
// it got. None with error when it cannot be opened.
UniqueFd ListenOn(uint16_t port, uint16_t& bound, std::string& error);

// Accepts a waiting connection, non-blocking, Nagle off. None when there is none.
UniqueFd AcceptConnection(int listenFd);

// Writes what the socket takes now; the rest stays in out for the next POLLOUT. False when
// the connection has gone.
bool Flush(int fd, std::string& out);

}  // namespace modemsim
