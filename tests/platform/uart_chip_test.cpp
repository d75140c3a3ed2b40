// The 8250 model seen through its ports: registers, interrupt identities and
// the interrupt line through OUT2 and the 8259.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dos/host_config.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "platform/testing/hooks.h"
#include "support/test_line.h"
#include "support/wait.h"

namespace {

constexpr uint16_t kBase = 0x3F8;
// One address serves several registers: kRbr gives received data when read and takes the byte to
// send when written. While DLAB is set in LCR, kRbr and kIer are the low and high divisor bytes
// instead.
constexpr uint16_t kRbr = kBase + uart8250::kRbr, kIer = kBase + uart8250::kIer,
                   kIir = kBase + uart8250::kIir, kLcr = kBase + uart8250::kLcr,
                   kMcr = kBase + uart8250::kMcr, kLsr = kBase + uart8250::kLsr,
                   kMsr = kBase + uart8250::kMsr, kScratch = kBase + uart8250::kScratch;
constexpr auto kLongWait = std::chrono::seconds(20);

// Gives each test a reset machine with a TestLine on COM1. The test keeps its own pointer to the
// line, to play the far end and to see what the chip did.
class UartChip : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMachine();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }
    void TearDown() override { ResetMachine(); }

    // Waits until the chip holds a received byte in RBR.
    static bool WaitDataReady() {
        // Polling LSR does not take the byte, so the test can still read it from RBR afterwards.
        return support::WaitUntil([] { return (port_in(kLsr) & uart8250::kLsrDataReady) != 0; },
                                  kLongWait, std::chrono::milliseconds(1));
    }

    std::shared_ptr<TestLine> line;
};

TEST_F(UartChip, StartsAsTheBoardLeftIt) {
    EXPECT_EQ(port_in(kIer), 0x00);
    // Bit 0 set means that no interrupt is pending.
    EXPECT_EQ(port_in(kIir), 0x01);
    EXPECT_EQ(port_in(kLcr), 0x03);
    EXPECT_EQ(port_in(kMcr), 0x03);
    EXPECT_EQ(port_in(kLsr) & 0x60, 0x60);
    EXPECT_TRUE(line->Dtr());
    EXPECT_TRUE(line->Rts());
}

TEST_F(UartChip, RegistersReadBack) {
    port_out(kIer, 0xFF);
    EXPECT_EQ(port_in(kIer), 0x0F) << "an 8250 has four interrupt enables";
    port_out(kScratch, 0xA5);
    EXPECT_EQ(port_in(kScratch), 0xA5);
    // 0x83 sets DLAB, so the next two writes load the divisor: 0x01 high and 0x80 low make 384,
    // and 115200 / 384 = 300 bit/s.
    port_out(kLcr, 0x83);
    port_out(kRbr, 0x80);
    port_out(kIer, 0x01);
    EXPECT_EQ(port_in(kRbr), 0x80);
    EXPECT_EQ(port_in(kIer), 0x01);
    port_out(kLcr, 0x1B);  // DLAB off: 8E1 at divisor 384
    // The 0x0F written at the start is still there, so the high divisor byte did not overwrite
    // IER.
    EXPECT_EQ(port_in(kIer), 0x0F);
    EXPECT_EQ(line->Settings(), (LineSettings{300, 8, 'E', 1}));
}

TEST_F(UartChip, McrDrivesDtrAndRts) {
    port_out(kMcr, 0x0A);
    EXPECT_FALSE(line->Dtr());
    EXPECT_TRUE(line->Rts());
    port_out(kMcr, 0x09);
    EXPECT_TRUE(line->Dtr());
    EXPECT_FALSE(line->Rts());
}

TEST_F(UartChip, ModemLinesSetMsrAndItsDeltaBits) {
    EXPECT_EQ(port_in(kMsr), 0xB0);  // carrier, DSR and CTS, no change yet
    line->SetCts(false);
    // CTS (0x10) has gone from 0xB0 and its delta bit (0x01) is set: 0xA0 + 0x01.
    EXPECT_EQ(port_in(kMsr), 0xA1);
    EXPECT_EQ(port_in(kMsr), 0xA0) << "reading MSR clears the deltas";
    line->SetCarrier(false);
    EXPECT_EQ(port_in(kMsr), 0x28);
    line->SetLines({true, false, true, true});
    // Carrier, ring and CTS are on (0xD0), and the deltas of carrier, DSR and CTS add 0x0B; the
    // ring delta 0x04 stays clear.
    EXPECT_EQ(port_in(kMsr), 0xDB) << "a rising ring edge is no change";
    line->SetLines({true, false, false, true});
    EXPECT_EQ(port_in(kMsr), 0x94) << "the trailing ring edge is";
}

// Received data comes before THRE, and THRE before modem status. Each is cleared in its own way:
// by reading RBR, by reading IIR while it shows THRE, and by reading MSR.
TEST_F(UartChip, IdentitiesComeInPriorityOrder) {
    port_out(kIer, 0x0F);
    line->SetCts(false);  // modem status pending
    line->Feed("x");      // received data pending
    ASSERT_TRUE(WaitDataReady());
    EXPECT_EQ(port_in(kIir), 0x04);
    EXPECT_EQ(port_in(kRbr), 'x');
    EXPECT_EQ(port_in(kIir), 0x02) << "THRE, enabled with THR empty";
    EXPECT_EQ(port_in(kIir), 0x00) << "reading IIR acknowledged THRE";
    port_in(kMsr);
    EXPECT_EQ(port_in(kIir), 0x01);
}

// A line that delivers faster than RBR is read: the queue behind RBR keeps its bound, the rest
// is dropped and LSR shows an overrun once; the purge empties the queue.
TEST_F(UartChip, AFloodPastTheQueueIsDroppedAsAnOverrun) {
    line->Feed("first");
    ASSERT_TRUE(WaitDataReady());
    EXPECT_EQ(port_in(kLsr) & uart8250::kLsrOverrun, 0);
    const std::string flood(1 << 16, 'f');
    for (int i = 0; i < 64; ++i) line->Feed(flood);  // 4 MiB
    EXPECT_LE(ReceiveQueueLength(1), kReceiveQueueLimit);
    EXPECT_GE(ReceiveQueueLength(1), kReceiveQueueLimit - 1);
    EXPECT_NE(port_in(kLsr) & uart8250::kLsrOverrun, 0);
    EXPECT_EQ(port_in(kLsr) & uart8250::kLsrOverrun, 0) << "reading LSR clears it";
    // RBR still holds the first byte; what stands behind it goes with the purge.
    PurgeReceiveQueue(1);
    EXPECT_EQ(ReceiveQueueLength(1), 0u);
    EXPECT_EQ(port_in(kRbr), 'f');
    line->Feed("ok");
    ASSERT_TRUE(WaitDataReady());
    EXPECT_EQ(port_in(kRbr), 'o');
}

TEST_F(UartChip, WrittenBytesReachTheLineInOrder) {
    for (char ch : std::string("AT\r\xFF")) {
        // THR holds one byte, so each write waits until the one before has left it.
        ASSERT_TRUE(support::WaitUntil([] { return (port_in(kLsr) & uart8250::kLsrThre) != 0; },
                                       kLongWait, std::chrono::milliseconds(1)));
        port_out(kRbr, uint8_t(ch));
    }
    ASSERT_TRUE(line->WaitForSent(4, kLongWait));
    EXPECT_EQ(line->Sent(), "AT\r\xFF");
    EXPECT_TRUE(WaitTransmitIdle(1, kLongWait));
    EXPECT_EQ(port_in(kLsr) & 0x60, 0x60);
}

// At 300 bit/s a character takes 33 ms: THR stays full that long after a write, also on an
// idle line, and the transmit interrupt is pending again once it is empty.
TEST_F(UartChip, ThreComesBackOneCharacterTimeAfterAWrite) {
    // A character is 10 bits here (start, 8 data, stop), so at 300 bit/s it takes 10 / 300 s,
    // about 33 ms.
    port_out(kLcr, 0x83);
    port_out(kRbr, 0x80);  // divisor 384
    port_out(kIer, 0x01);
    port_out(kLcr, 0x03);
    port_out(kIer, 0x02);
    // Enabling the interrupt with THR empty makes it pending at once. This read acknowledges it,
    // so the 0x02 at the end of the test must come from the character sent.
    EXPECT_EQ(port_in(kIir), 0x02);
    // Taken before the write, so the time measured below is never shorter than the real one.
    const auto written = std::chrono::steady_clock::now();
    port_out(kRbr, 'A');
    const uint8_t lsr = port_in(kLsr);
    const auto read = std::chrono::steady_clock::now();
    if (read - written < std::chrono::milliseconds(30)) {  // the check itself was not delayed
        EXPECT_EQ(lsr & 0x60, 0x00) << "THR and the line are busy";
        EXPECT_EQ(port_in(kIir), 0x01) << "no transmit interrupt while THR is full";
    }
    ASSERT_TRUE(WaitTransmitIdle(1, kLongWait));
    EXPECT_GE(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(33));
    EXPECT_EQ(port_in(kLsr) & 0x60, 0x60);
    EXPECT_EQ(port_in(kIir), 0x02);
    EXPECT_EQ(line->Sent(), "A");
}

// Shared by ReceiveHandler, a plain function with no access to the fixture, and the test that
// waits for it; g_mutex guards g_calls.
std::mutex g_mutex;
std::condition_variable g_called;
int g_calls = 0;

void ReceiveHandler() {
    // Reading RBR removes the cause of the interrupt before the end-of-interrupt command lets the
    // 8259 deliver this level again.
    port_in(kRbr);
    {
        std::lock_guard lock(g_mutex);
        ++g_calls;
    }
    g_called.notify_all();
    port_out(kPicCommandPort, kPicEndOfInterrupt);
}

// The chip's interrupt reaches the 8259 only with IER, OUT2 and the mask bit.
TEST_F(UartChip, InterruptNeedsIerOut2AndTheMaskBit) {
    g_calls = 0;
    SetIntVec(0x0C, ReceiveHandler);
    // COM1 uses IRQ 4, which is vector 0x0C (8 + 4) and mask bit 0x10; a clear bit lets it
    // through.
    port_out(kPicMaskPort, port_in(kPicMaskPort) & ~0x10);
    port_out(kIer, 0x01);
    port_out(kMcr, 0x03);  // OUT2 off
    line->Feed("a");
    ASSERT_TRUE(WaitDataReady());
    // The byte is already in RBR, so this pause gives a wrongly delivered interrupt time to show
    // up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard lock(g_mutex);
        EXPECT_EQ(g_calls, 0);
    }
    // Adds OUT2 (0x08). The byte is still unread, so its interrupt must now arrive without another
    // byte being fed.
    port_out(kMcr, 0x0B);
    std::unique_lock lock(g_mutex);
    EXPECT_TRUE(g_called.wait_for(lock, kLongWait, [] { return g_calls == 1; }));
}

TEST_F(UartChip, PortWithoutALineHasNoChip) {
    RemoveComChip(1);
    EXPECT_EQ(port_in(kIer), 0xFF);
    port_out(kIer, 0);
    EXPECT_EQ(port_in(kIer), 0xFF);
    EXPECT_EQ(ComModemLines(1), ModemLines{});
}

TEST_F(UartChip, HostSettingThatCannotBeOpenedLeavesThePortEmpty) {
    HostConfig host;
    host.SetComDevice(3, "/nonexistent/ttyS9");
    host.SetComDevice(4, "rfc2217://127.0.0.1:1");
    UseHostConfig(host);
    EXPECT_EQ(port_in(0x3E8 + uart8250::kIer), 0xFF);
    EXPECT_EQ(port_in(0x2E8 + uart8250::kIer), 0xFF);
    // Drops the settings so that they do not reach later tests.
    ForgetHostConfig();
}

}  // namespace
