// The COM driver: programs the 8250 and the 8259, owns the port's interrupt
// vector, and keeps the two rings between the foreground and com_isr.
//
// The interrupt handler runs with the interrupt flag clear, so its ring
// updates are atomic with respect to the foreground; the foreground does every
// read-modify-write of an index, a count or a control register between
// DisableInterrupts and EnableInterrupts. The counts are also read without the
// lock (com_rx_empty, com_tx_has_room): each is one 16-bit atomic, and each
// side only ever moves it in its own direction between such reads.
#include "serial/com.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "platform/pc/child_on_line.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "run/activity_log.h"
#include "serial/modem_strings.h"

namespace {

using namespace uart8250;

// The frames of com_set_format by code: 8N1, 7E1, 7O1, 7 with space parity, 7 with mark.
constexpr uint8_t kFormatLcr[] = {
    kLcr8N1,
    kLcrWord7 | kLcrParityEnable | kLcrEvenParity,
    kLcrWord7 | kLcrParityEnable,
    kLcrWord7 | kLcrParityEnable | kLcrEvenParity | kLcrStickParity,
    kLcrWord7 | kLcrParityEnable | kLcrStickParity,
};

// Interrupts disabled for the lifetime of the guard (the flag is not counted,
// so a guard inside code that already masks leaves the flag clear on exit only
// if it was the one that cleared it).
class InterruptsOff {
public:
    InterruptsOff() : already_(InterruptsDisabledHere()) {
        if (!already_) DisableInterrupts();
    }
    ~InterruptsOff() {
        if (!already_) EnableInterrupts();
    }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    bool already_;
};

// com_put sleeps here while the transmit ring is full; the handler wakes it
// when it takes a byte or the modem lines change. The handler holds the
// interrupt flag when it wakes a writer, so a writer never masks interrupts
// while it holds g_roomMutex; the wake count closes the gap between a
// writer's test and its sleep.
std::mutex g_roomMutex;
std::condition_variable g_room;
std::atomic<uint32_t> g_wakeups{0};

void WakeWriters() {
    g_wakeups.fetch_add(1);
    { std::lock_guard lock(g_roomMutex); }
    g_room.notify_all();
}

uint16_t Reg(int n) {
    return ComPort().reg[n];
}

// The transmit interrupt follows CTS: on while CTS is on, so the handler
// drains the ring; off while it is low, so the chip does not keep asking.
void FollowCts(uint8_t msr) {
    const uint8_t ier = port_in(Reg(kIer));
    port_out(Reg(kIer), (msr & kMsrCts) ? (ier | kIerTransmit) : (ier & ~kIerTransmit));
}

// MSR as the foreground reads it. Reading MSR clears its delta bits, and with
// them a modem-status interrupt still pending; a CTS change seen here is acted
// on as the handler would have, or the ring would stall with CTS on.
uint8_t ReadMsr() {
    const uint8_t msr = port_in(Reg(kMsr));
    if (msr & kMsrDeltaCts) {
        InterruptsOff off;
        FollowCts(msr);
    }
    return msr;
}

uint16_t NextRx(uint16_t i) {
    return i >= kRxRingSize ? 1 : i + 1;
}
uint16_t NextTx(uint16_t i) {
    return i >= kTxRingSize ? 1 : i + 1;
}

using Clock = std::chrono::steady_clock;

// A line that is gone (a closed connection, a vanished device) reads as every modem line off.
// A modem that is there keeps DSR on even on hook, so CTS low alone is a stall, not a loss.
bool LineGone(uint8_t msr) {
    return (msr & (kMsrCts | kMsrDsr | kMsrDcd)) == 0;
}

// Sleeps until done() holds; false when the port closed or the time ran out first, or when
// output cannot go on: the carrier went during the wait, or the line is gone.
template <typename Done>
bool WaitOnLine(Done done, Clock::time_point giveUp) {
    const bool hadCarrier = ComPort().open && (ReadMsr() & kMsrDcd);
    for (;;) {
        const uint32_t seen = g_wakeups.load();
        if (done()) return true;
        if (!ComPort().open || Clock::now() >= giveUp) return false;
        const uint8_t msr = ReadMsr();
        const bool carrierWent = hadCarrier && !(msr & kMsrDcd);
        if (carrierWent || LineGone(msr)) return false;
        // The slice only bounds how late a carrier loss that raised no
        // interrupt is noticed.
        std::unique_lock lock(g_roomMutex);
        g_room.wait_for(lock, std::chrono::milliseconds(10),
                        [&] { return g_wakeups.load() != seen; });
    }
}

// Bytes the handler has handed to the chip; a stall is output that stands still.
std::atomic<uint32_t> g_txSent{0};

// The watch on a stall: bytes queued, CTS low, and none of them leaving. It is kept by the
// foreground's looks at the line, so it needs no clock in the handler.
struct StallWatch {
    bool watching = false;
    uint32_t sent = 0;  // g_txSent when the watch began
    int64_t since = 0;  // ClockMs when the watch began
    bool ranOut = false;
};
StallWatch g_stall;

// One look at the transmit side; true once a stall has lasted the give-up time, and from then
// on until CTS rises. The stall is logged once, when it runs out, not for every byte after it.
bool TxStalled(uint8_t msr) {
    if (msr & kMsrCts) {
        g_stall = {};
        return false;
    }
    if (g_stall.ranOut) return true;
    if (ComPort().tx_count.load() == 0) {
        g_stall.watching = false;
        return false;
    }
    const int64_t now = NowMilliseconds();
    const uint32_t sent = g_txSent.load();
    // A clock set back starts the watch again rather than stretch it.
    if (!g_stall.watching || sent != g_stall.sent || now < g_stall.since) {
        g_stall = {true, sent, now, false};
        return false;
    }
    if (now - g_stall.since < int64_t{kComPutGiveUpSeconds} * 1000) return false;
    g_stall.ranOut = true;
    LogLine("Modem held CTS low for " + IntToText(kComPutGiveUpSeconds) +
            " seconds - output dropped until it rises");
    return true;
}

// Waits until the ring has room. False when the byte is to be dropped: the port closed, the
// carrier went during the wait, the line is gone, or a stall ran out. While CTS is on the
// handler wakes the writer for every byte it sends; while it is low nothing leaves, and the
// wait sleeps on the platform clock, like every other wait of the run.
bool WaitForRoom() {
    const bool hadCarrier = ReadMsr() & kMsrDcd;
    for (;;) {
        const uint32_t seen = g_wakeups.load();
        if (com_tx_has_room()) return true;
        if (!ComPort().open) return false;
        const uint8_t msr = ReadMsr();
        if ((hadCarrier && !(msr & kMsrDcd)) || LineGone(msr)) return false;
        if (msr & kMsrCts) {
            std::unique_lock lock(g_roomMutex);
            g_room.wait_for(lock, std::chrono::milliseconds(10),
                            [&] { return g_wakeups.load() != seen; });
        } else {
            if (TxStalled(msr)) return false;
            // Nothing leaves while CTS is low, so the wait is an idle turn: it sleeps until the
            // modem lines change (the chip rings the platform's wake-up), the stall's give-up
            // is due, or the clock's next second.
            NoteInputPoll(false);
            if (g_stall.watching) {
                const int64_t left =
                    int64_t{kComPutGiveUpSeconds} * 1000 - (NowMilliseconds() - g_stall.since);
                WaitDeadlineIn(static_cast<unsigned>(std::max<int64_t>(left, 1)));
            }
            Delay(1);
        }
    }
}

}  // namespace

ComPortState& ComPort() {
    static ComPortState state;
    return state;
}

void ResetSerialState() {
    if (ComPort().open) com_remove();
    g_stall = {};
    HangupCounter() = 0;
}

uint16_t com_install(uint16_t port) {
    ComPortState& c = ComPort();
    if (c.open) return kComAlreadyInstalled;
    if (port < 1 || port > 4) return kComInvalidPort;

    const ComPortAddress address = ComAddress(port);
    c.port = port;
    c.base = address.base;
    c.reg[0] = address.base;
    for (int i = 1; i <= 7; ++i) c.reg[i] = address.base + i;
    c.irq_bit = uint8_t(1u << address.irq);
    c.vector = address.vector;
    g_stall = {};

    // A UART answers 0 after IER has been cleared; an empty address reads 0xFF.
    c.saved_ier = port_in(Reg(kIer));
    port_out(Reg(kIer), 0);
    if (port_in(Reg(kIer)) != 0) return kComNoUart;

    {
        InterruptsOff off;
        c.saved_pic_mask = port_in(kPicMaskPort);
        port_out(kPicMaskPort, c.saved_pic_mask | c.irq_bit);
    }
    com_purge_tx();
    com_purge_rx();
    c.saved_vector = GetIntVec(c.vector);
    SetIntVec(c.vector, com_isr);
    c.open = true;

    port_out(Reg(kLcr), kLcr8N1);
    {
        InterruptsOff off;
        c.saved_mcr = port_in(Reg(kMcr));
        port_out(Reg(kMcr), (c.saved_mcr & kMcrDtr) | kMcrRts | kMcrOut2);
    }
    port_out(Reg(kIer), kIerReceive | kIerModemStatus);
    {
        InterruptsOff off;
        port_out(kPicMaskPort, port_in(kPicMaskPort) & ~c.irq_bit);
    }
    return kComInstalled;
}

void com_remove() {
    ComPortState& c = ComPort();
    if (!c.open) return;
    c.open = false;
    port_out(Reg(kMcr), c.saved_mcr);
    port_out(Reg(kIer), c.saved_ier);
    {
        InterruptsOff off;
        const uint8_t mask = port_in(kPicMaskPort);
        port_out(kPicMaskPort, (mask & ~c.irq_bit) | (c.saved_pic_mask & c.irq_bit));
    }
    SetIntVec(c.vector, c.saved_vector);
    WakeWriters();
}

void com_set_baud(uint16_t baud) {
    if (!ComPort().open) return;
    if (baud < 2) baud = 2;
    const uint32_t divisor = 115200u / baud;
    InterruptsOff off;
    const uint8_t lcr = port_in(Reg(kLcr));
    port_out(Reg(kLcr), lcr | kLcrDlab);
    port_out(Reg(kDll), uint8_t(divisor & 0xFF));
    port_out(Reg(kDlm), uint8_t((divisor >> 8) & 0xFF));
    port_out(Reg(kLcr), lcr & ~kLcrDlab);
}

void com_set_format(uint8_t code, uint8_t stop) {
    if (!ComPort().open) return;
    if (code >= sizeof kFormatLcr) return;  // no frame is defined for it
    uint8_t value = kFormatLcr[code];
    if (stop == 2) value |= kLcrTwoStopBits;
    InterruptsOff off;
    port_out(Reg(kLcr), (port_in(Reg(kLcr)) & kLcrBreak) | value);
}

void com_put(uint8_t byte) {
    ComPortState& c = ComPort();
    if (!c.open) return;

    // Output waits on the line, also with no call up: a modem on hook may hold CTS low for a
    // moment, and the end of the init string or the dial command must not be lost to it. A
    // dead modem must not hold the node for 30 s a character either: once a stall has run
    // out, bytes are dropped at once until CTS rises.
    const uint8_t msr = ReadMsr();
    // A line that is gone takes nothing: a byte queued now would go out, stale, when it is
    // back, glued to whatever is sent then.
    if (LineGone(msr) || TxStalled(msr)) return;
    if (!com_tx_has_room() && !WaitForRoom()) return;

    InterruptsOff off;
    c.tx_buf[c.tx_head] = byte;
    c.tx_head = NextTx(c.tx_head);
    c.tx_count.fetch_add(1);
    // Enabling the transmit interrupt with THR empty interrupts at once,
    // which starts the transmission.
    if (ReadMsr() & kMsrCts) {
        port_out(Reg(kIer), port_in(Reg(kIer)) | kIerTransmit);
    }
}

uint8_t com_get() {
    ComPortState& c = ComPort();
    if (!c.open || c.rx_count.load() == 0) return 0;
    InterruptsOff off;
    const uint8_t b = c.rx_buf[c.rx_tail];
    c.rx_tail = NextRx(c.rx_tail);
    c.rx_count.fetch_sub(1);
    return b;
}

bool com_rx_empty() {
    const ComPortState& c = ComPort();
    const bool empty = !c.open || c.rx_count.load() == 0;
    NoteInputPoll(!empty);
    return empty;
}

bool com_tx_has_room() {
    const ComPortState& c = ComPort();
    return !c.open || c.tx_count.load() < kTxRingSize;
}

bool com_tx_stalled() {
    return ComPort().open && TxStalled(ReadMsr());
}

bool com_carrier() {
    return ComPort().open && (ReadMsr() & kMsrDcd);
}

void com_dtr_off() {
    if (!ComPort().open) return;
    InterruptsOff off;
    port_out(Reg(kMcr), port_in(Reg(kMcr)) & ~kMcrDtr);
}

void com_dtr_on() {
    if (!ComPort().open) return;
    InterruptsOff off;
    port_out(Reg(kMcr), port_in(Reg(kMcr)) | kMcrDtr);
}

void com_purge_rx() {
    ComPortState& c = ComPort();
    // What the line delivered ahead of RBR goes too, or it would refill the ring at once.
    if (c.open) PurgeReceiveQueue(c.port);
    InterruptsOff off;
    c.rx_count.store(0);
    c.rx_head = c.rx_tail = 1;
}

void com_purge_tx() {
    ComPortState& c = ComPort();
    {
        InterruptsOff off;
        c.tx_count.store(0);
        c.tx_head = c.tx_tail = 1;
    }
    WakeWriters();
}

void com_isr() {
    ComPortState& c = ComPort();
    bool wake = false;
    for (uint8_t iir = port_in(Reg(kIir)); !(iir & kIirNonePending); iir = port_in(Reg(kIir))) {
        switch (iir & kIirIdentity) {
            case kIirReceive: {  // received data: read in any case, which clears it
                const uint8_t b = port_in(Reg(kRbr));
                if (c.rx_count.load() < kRxRingSize) {
                    c.rx_buf[c.rx_head] = b;
                    c.rx_head = NextRx(c.rx_head);
                    c.rx_count.fetch_add(1);
                }
                break;
            }
            case kIirTransmit: {  // transmit holding register empty
                if (c.tx_count.load() > 0 && (port_in(Reg(kMsr)) & kMsrCts)) {
                    if (port_in(Reg(kLsr)) & kLsrThre) {
                        port_out(Reg(kThr), c.tx_buf[c.tx_tail]);
                        c.tx_tail = NextTx(c.tx_tail);
                        c.tx_count.fetch_sub(1);
                        g_txSent.fetch_add(1);
                        wake = true;
                    }
                } else {
                    port_out(Reg(kIer), port_in(Reg(kIer)) & ~kIerTransmit);
                }
                break;
            }
            case kIirModemStatus: {  // modem status; carrier and ring are read when needed
                const uint8_t msr = port_in(Reg(kMsr));
                if (msr & kMsrDeltaCts) FollowCts(msr);
                if (LineGone(msr) && c.tx_count.load() > 0) {
                    // The line is gone: what waits in the ring is meant for it, not for the
                    // line that may come back.
                    c.tx_count.store(0);
                    c.tx_head = c.tx_tail = 1;
                }
                wake = true;
                break;
            }
            case kIirLineStatus:  // line status: reading LSR clears the error
                port_in(Reg(kLsr));
                break;
        }
    }
    if (wake) WakeWriters();
    port_out(kPicCommandPort, kPicEndOfInterrupt);
}

void RegisterComShutdown() {
    // Exit procedures run last registered first: registered before the door's
    // exit handler, this one runs after it, so the handler can still hang up.
    AddExitProc([] { com_remove(); });
}

int RunChildOnLine(const std::string& program, const std::vector<std::string>& args,
                   int64_t timeUpAtMs) {
    ComPortState& c = ComPort();
    if (!c.open) return 127;
    // The rate the port is programmed for, read back from the divisor latch.
    uint16_t divisor;
    {
        InterruptsOff off;
        const uint8_t lcr = port_in(Reg(kLcr));
        port_out(Reg(kLcr), lcr | kLcrDlab);
        divisor = uint16_t(port_in(Reg(kDll)) | (port_in(Reg(kDlm)) << 8));
        port_out(Reg(kLcr), lcr & ~kLcrDlab);
    }
    ChildLineTie tie;
    tie.bitsPerSecond = divisor ? 115200u / divisor : 115200u / 65536u + 1;
    tie.timeUpAtMs = timeUpAtMs;
    // What the door queued goes out before the child owns the line.
    WaitOnLine([&] { return c.tx_count.load() == 0; },
               Clock::now() + std::chrono::seconds(kComPutGiveUpSeconds));
    WaitTransmitIdle(c.port, std::chrono::seconds(2));
    return RunChildOnComLine(c.port, program, args, tie);
}
