// The 8250/16450 UART at each COM base address, and the lines behind them.
//
// The chip knows registers, interrupt identities and timing only; whatever
// carries its bytes (a serial device, an RFC 2217 connection, a test script)
// sits behind the small LineBackend interface. The chip for a COM port is
// made the first time a program touches one of its ports: its line is opened
// from the host settings (COMn=device or rfc2217://HOST:PORT); a line that
// cannot be opened leaves the addresses empty, so IER reads back 0xFF.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/line.h"

// COM port table: base address, IRQ and vector of COM1..COM4.
struct ComPortAddress {
    uint16_t base;
    uint8_t irq;
    uint8_t vector;
};
// The address of port 1..4.
ComPortAddress ComAddress(int port);

// Opens the line named by a host setting value: a device path or
// rfc2217://HOST:PORT. nullptr (and a reason in *error) when it cannot be opened.
std::unique_ptr<LineBackend> OpenLine(const std::string& where, std::string* error = nullptr);

// Why the line of COM port 1..4 could not be opened when the port was first touched, in the
// system's words ("Connection refused"); empty when it opened or was never tried.
std::string ComLineOpenError(int port);

// Puts a chip with the given line at COM port 1..4 in place of whatever was
// there (the chip starts as the board left it: MCR = DTR | RTS): a line opened some other way
// than from the host settings.
void PlaceComChip(int port, std::shared_ptr<LineBackend> line);
// Removes the chip at port 1..4 and closes its line; the next touch opens the
// line from the host settings again.
void DetachComChip(int port);
// Makes port 1..4 answer as if no UART were fitted, until DetachComChip.
void EmptyComPort(int port);

// The most bytes a line may have delivered ahead of RBR. Past it a byte is dropped and LSR
// shows an overrun, as on a chip whose handler fell behind, so a caller or a port server
// sending without pause cannot make the door's memory grow.
constexpr size_t kReceiveQueueLimit = 4096;
// Drops every byte the line of port 1..4 delivered that RBR has not taken yet (the driver's
// purge of its receive side).
void PurgeReceiveQueue(int port);
// How many bytes the line of port 1..4 has delivered ahead of RBR.
size_t ReceiveQueueLength(int port);

// Waits until the chip at port 1..4 has nothing left to send (THR and shift
// register empty). False on time-out.
bool WaitTransmitIdle(int port, std::chrono::milliseconds timeout);

// Pauses or resumes a chip's receive side: while paused, bytes the line delivers
// are handed to the sink instead of RBR (a child program owns the line then).
void DivertReceive(int port, std::function<void(const uint8_t*, size_t)> sink);
// Sends bytes straight to the line of port 1..4, past THR (used while diverted).
void SendRaw(int port, const uint8_t* data, size_t size);
// The modem lines the chip of port 1..4 currently sees (all off without a chip).
ModemLines ComModemLines(int port);
