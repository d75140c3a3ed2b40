// The interrupt-driven driver of the 8250-family UART: one port at a time, a
// 128-byte receive ring filled by com_isr and a 16-byte transmit ring it
// drains while CTS is on. The foreground changes rings, counts and the UART's
// control registers only with interrupts disabled.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// com_install results.
constexpr uint16_t kComInstalled = 0;
constexpr uint16_t kComInvalidPort = 1;
constexpr uint16_t kComNoUart = 2;
constexpr uint16_t kComAlreadyInstalled = 3;

constexpr uint16_t kRxRingSize = 128;
constexpr uint16_t kTxRingSize = 16;

// The driver's single state. Ring positions are 1-based; the counts decide
// full and empty. The counts are read without the lock, so they are atomic.
struct ComPortState {
    bool open = false;
    uint16_t port = 0;  // COM number 1..4 while open
    uint16_t base = 0;
    uint16_t reg[8] = {};  // reg[1..7] = base+1 .. base+7
    uint8_t saved_ier = 0;
    uint8_t saved_mcr = 0;
    void (*saved_vector)() = nullptr;
    uint8_t saved_pic_mask = 0;
    uint8_t irq_bit = 0;
    uint8_t vector = 0;
    uint8_t rx_buf[kRxRingSize + 1] = {};
    uint16_t rx_head = 1;
    uint16_t rx_tail = 1;
    std::atomic<uint16_t> rx_count{0};
    uint8_t tx_buf[kTxRingSize + 1] = {};
    uint16_t tx_head = 1;
    uint16_t tx_tail = 1;
    std::atomic<uint16_t> tx_count{0};
};
// The one driver state of the program (for inspection by tests).
ComPortState& ComPort();
// The serial layer's run state back to program start (tests): the port removed if it is
// open, the stall watch and the hang-up counter (modem_strings.h) cleared. The transmit and
// wake-up counts only ever grow and are compared, never read as values, so they stay.
void ResetSerialState();

// Takes over COM port 1..4 and its interrupt: kComInstalled, kComInvalidPort,
// kComNoUart or kComAlreadyInstalled. Does not set the speed.
uint16_t com_install(uint16_t port);
// Gives the UART, the 8259 mask bit and the vector back as found.
void com_remove();
// Programs divisor 115200 div baud (baud below 2 counts as 2).
void com_set_baud(uint16_t baud);
// Programs the frame: code 0..4 (8N, 7E, 7O, 7S, 7M), stop 2 adds a stop bit.
// A code outside 0..4 changes nothing.
void com_set_format(uint8_t code, uint8_t stop);
// Queues a byte, waiting for room, with or without a carrier. The byte is
// dropped when the carrier goes while it waits, when the line is gone (every
// modem line off), or when CTS has held the output for 30 s: that stall is
// logged once, and bytes are dropped at once from then until CTS rises.
void com_put(uint8_t byte);
// The oldest received byte, 0 when none waits.
uint8_t com_get();
// True when nothing has been received (or the port is closed).
bool com_rx_empty();
// True when the transmit ring has room (or the port is closed).
bool com_tx_has_room();
// True once CTS has held queued output for the give-up time, until it rises:
// what waits in the ring will not go out.
bool com_tx_stalled();
// True when open and DCD is on.
bool com_carrier();
// Drops / raises DTR.
void com_dtr_off();
void com_dtr_on();
// Discards every byte of the receive / transmit ring.
void com_purge_rx();
void com_purge_tx();
// The interrupt handler installed at the port's vector.
void com_isr();

// How long output may stand still with CTS low before com_put drops bytes.
constexpr int kComPutGiveUpSeconds = 30;

// Registers the exit procedure that runs com_remove at every end of the run
// (register it before the door's exit handler, so it runs after it).
void RegisterComShutdown();

// Hands the driver's line to a child program for its run, relaying bytes both ways at the
// port's rate and CTS, and returns its exit status (non-zero for a signal or a failed
// start). The child is hung up when the carrier drops, the line is gone, a termination
// signal arrives or timeUpAtMs (NowMilliseconds clock; -1: none) passes; LastChildEnd
// (platform/child_on_line.h) then says which.
int RunChildOnLine(const std::string& program, const std::vector<std::string>& args,
                   int64_t timeUpAtMs = -1);
