// The COM driver against the simulated 8250 and 8259.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/dos/exit.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "serial/com_fixture.h"
#include "support/wait.h"

namespace {

constexpr uint16_t kIer = kCom1 + uart8250::kIer, kLcr = kCom1 + uart8250::kLcr,
                   kMcr = kCom1 + uart8250::kMcr;
constexpr uint8_t kIrq4 = 0x10;

using ComDriver = ComFixture;

TEST_F(ComDriver, InstallRejectsPortsOutsideOneToFourAndTouchesNothing) {
    const uint8_t mask = port_in(kPicMaskPort);
    for (uint16_t port : {0, 5, 0xFFFF}) {
        EXPECT_EQ(com_install(port), kComInvalidPort) << port;
        EXPECT_FALSE(ComPort().open);
        EXPECT_EQ(port_in(kPicMaskPort), mask);
    }
    EXPECT_EQ(GetIntVec(0x0C), nullptr);
    EXPECT_EQ(GetIntVec(0x0B), nullptr);
}

TEST_F(ComDriver, PortWithoutUartAnswersTwoAndLeavesPicAndVectorAlone) {
    RemoveComChip(2);  // IER reads back 0xFF
    const uint8_t mask = port_in(kPicMaskPort);
    EXPECT_EQ(com_install(2), kComNoUart);
    EXPECT_FALSE(ComPort().open);
    EXPECT_EQ(port_in(kPicMaskPort), mask);
    EXPECT_EQ(GetIntVec(0x0B), nullptr);
    // The driver stays closed: a later install of a real port works.
    EXPECT_EQ(com_install(1), kComInstalled);
}

TEST_F(ComDriver, SecondInstallAnswersThreeAndChangesNothing) {
    Install();
    const uint8_t mask = port_in(kPicMaskPort), mcr = ReadReg(kMcr), ier = ReadReg(kIer);
    EXPECT_EQ(com_install(1), kComAlreadyInstalled);
    EXPECT_EQ(com_install(2), kComAlreadyInstalled);
    EXPECT_EQ(port_in(kPicMaskPort), mask);
    EXPECT_EQ(ReadReg(kMcr), mcr);
    EXPECT_EQ(ReadReg(kIer), ier);
    EXPECT_EQ(ComPort().port, 1);
}

// MCR after install keeps DTR as found and turns RTS and OUT2 on, OUT1 and
// loopback off; remove gives MCR, IER and the vector back as found.
TEST_F(ComDriver, InstallTakesOverThePortAndRemoveGivesItBack) {
    struct Case {
        uint8_t mcrBefore, mcrInstalled;
    };
    const Case cases[] = {{0x03, 0x0B}, {0x02, 0x0A}, {0x1F, 0x0B}, {0x00, 0x0A}};
    for (const Case& c : cases) {
        port_out(kMcr, c.mcrBefore);
        port_out(kIer, 0x05);
        ASSERT_EQ(com_install(1), kComInstalled);
        EXPECT_EQ(ReadReg(kMcr), c.mcrInstalled) << int(c.mcrBefore);
        EXPECT_EQ(line->Dtr(), bool(c.mcrBefore & 1)) << "install must not switch DTR";
        EXPECT_EQ(ReadReg(kIer), 0x09);
        EXPECT_EQ(ReadReg(kLcr), 0x03);
        EXPECT_EQ(GetIntVec(0x0C), &com_isr);
        EXPECT_EQ(port_in(kPicMaskPort) & kIrq4, 0);
        com_remove();
        EXPECT_FALSE(ComPort().open);
        EXPECT_EQ(ReadReg(kMcr), c.mcrBefore & 0x1F);
        EXPECT_EQ(ReadReg(kIer), 0x05);
        EXPECT_EQ(GetIntVec(0x0C), nullptr);
    }
}

TEST_F(ComDriver, RemoveRestoresOnlyItsOwnMaskBit) {
    struct Case {
        uint8_t before, otherChange, after;
    };
    const Case cases[] = {
        {0xB8, 0x81, 0x39},  // IRQ 4 was masked: masked again; bits 0 and 7 keep their new state
        {0xA8, 0x81, 0x29},  // IRQ 4 was open: stays open
    };
    for (const Case& c : cases) {
        port_out(kPicMaskPort, c.before);
        ASSERT_EQ(com_install(1), kComInstalled);
        EXPECT_EQ(port_in(kPicMaskPort), c.before & ~kIrq4);
        port_out(kPicMaskPort, port_in(kPicMaskPort) ^ c.otherChange);
        com_remove();
        EXPECT_EQ(port_in(kPicMaskPort), c.after) << int(c.before);
    }
}

TEST_F(ComDriver, BaudProgramsTheDivisor) {
    struct Case {
        uint16_t baud, divisor;
    };
    const Case cases[] = {{2400, 48}, {9600, 12}, {19200, 6}, {38400, 3},
                          {300, 384}, {0, 57600}, {1, 57600}};
    Install();
    for (const Case& c : cases) {
        com_set_baud(c.baud);
        EXPECT_EQ(ReadDivisor(kCom1), c.divisor) << c.baud;
        EXPECT_EQ(ReadReg(kLcr) & 0x80, 0) << "DLAB left set";
        EXPECT_EQ(line->Settings().baud, 115200u / c.divisor) << c.baud;
    }
}

TEST_F(ComDriver, FormatWritesTheFrameKeepingBreakAndClearingDlab) {
    struct Case {
        uint8_t code, stop, lcrBefore, lcrAfter;
    };
    const Case cases[] = {
        {0, 1, 0x00, 0x03},   {1, 1, 0x00, 0x1A},
        {2, 1, 0x00, 0x0A},   {3, 1, 0x00, 0x3A},
        {4, 1, 0x00, 0x2A},   {0, 2, 0x00, 0x07},
        {1, 2, 0x00, 0x1E},   {4, 0, 0x00, 0x2A},
        {2, 1, 0x40, 0x4A},   {0, 1, 0x83, 0x03},
        {1, 2, 0xC3, 0x5E},   {5, 1, 0x1A, 0x1A},  // no frame for code 5: nothing changes
        {255, 2, 0x43, 0x43},
    };
    Install();
    for (const Case& c : cases) {
        port_out(kLcr, c.lcrBefore);
        com_set_format(c.code, c.stop);
        EXPECT_EQ(ReadReg(kLcr), c.lcrAfter) << int(c.code) << "/" << int(c.stop);
    }
    port_out(kLcr, 0x03);
    com_set_format(2, 2);
    EXPECT_EQ(line->Settings(), (LineSettings{38400, 7, 'O', 2}));
}

TEST_F(ComDriver, ReceiveRingKeepsTheFirst128WhenNobodyReads) {
    Install();
    std::string bytes;
    for (int i = 0; i < 130; ++i) bytes += char(i + 1);
    line->Feed(bytes);
    Drain();
    EXPECT_EQ(ComPort().rx_count.load(), 128);
    std::string got;
    while (!com_rx_empty()) got += char(com_get());
    EXPECT_EQ(got, bytes.substr(0, 128));
    EXPECT_EQ(com_get(), 0);

    // The ring goes on working after wrapping, NUL and 0xFF included.
    const std::string more{'x', '\0', char(0xFF), 'y'};
    line->Feed(more);
    Drain();
    got.clear();
    while (!com_rx_empty()) got += char(com_get());
    EXPECT_EQ(got, more);
}

TEST_F(ComDriver, GetOnAnEmptyRingAnswersZeroAndLeavesTheIndices) {
    Install();
    line->Feed("abc");
    Drain();
    while (!com_rx_empty()) com_get();
    const uint16_t head = ComPort().rx_head, tail = ComPort().rx_tail;
    EXPECT_EQ(com_get(), 0);
    EXPECT_EQ(ComPort().rx_head, head);
    EXPECT_EQ(ComPort().rx_tail, tail);
    EXPECT_EQ(ComPort().rx_count.load(), 0);
}

TEST_F(ComDriver, OutputLeavesInOrderAcrossRingWraps) {
    Install();
    std::string text;
    for (int i = 0; i < 50; ++i) text += char('0' + i % 43);
    text += char(0xFF);
    for (char ch : text) com_put(uint8_t(ch));
    ASSERT_TRUE(line->WaitForSent(text.size(), kLongWait));
    EXPECT_EQ(line->Sent(), text);
}

// Writes the 17th byte on a thread of its own, since it has to wait.
class BlockedPut {
public:
    explicit BlockedPut(uint8_t byte)
        : thread_([this, byte] {
              com_put(byte);
              done_ = true;
          }) {}
    ~BlockedPut() {
        if (thread_.joinable()) thread_.join();
    }
    bool Done() const { return done_; }
    void Join() { thread_.join(); }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(ComDriver, SeventeenPutsWithCtsLowWaitThenGoOutWhenCtsRises) {
    line->SetCts(false);
    Install();
    const std::string text = "ABCDEFGHIJKLMNOPQ";
    for (int i = 0; i < 16; ++i) com_put(text[i]);
    EXPECT_EQ(ComPort().tx_count.load(), 16);
    EXPECT_FALSE(com_tx_has_room());
    BlockedPut last(text[16]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(last.Done()) << "the 17th byte must wait for room";
    EXPECT_EQ(line->Sent(), "");

    line->SetCts(true);
    last.Join();
    ASSERT_TRUE(line->WaitForSent(17, kLongWait));
    EXPECT_EQ(line->Sent(), text);
}

TEST_F(ComDriver, CtsDroppedMidwayHoldsOutputUntilItReturns) {
    Install();
    line->SetCts(false);
    for (char ch : std::string("held")) com_put(ch);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(line->Sent(), "");
    line->SetCts(true);
    ASSERT_TRUE(line->WaitForSent(4, kLongWait));
    EXPECT_EQ(line->Sent(), "held");
}

// Reading MSR clears its deltas; a carrier test that reads it before the
// handler could still must not leave the output stalled with CTS back on.
TEST_F(ComDriver, CtsRiseSeenFirstByACarrierTestStillRestartsOutput) {
    line->SetCts(false);
    Install();
    for (char ch : std::string("abc")) com_put(ch);
    DisableInterrupts();
    line->SetCts(true);
    EXPECT_TRUE(com_carrier());
    EnableInterrupts();
    ASSERT_TRUE(line->WaitForSent(3, kLongWait));
    EXPECT_EQ(line->Sent(), "abc");
}

// The platform clock stands still except while the driver waits: each Delay moves it on by
// that much, so a 30 s stall costs no real time. onDelay sees the time waited so far.
class ComStall : public ComFixture {
protected:
    void SetUp() override {
        ComFixture::SetUp();
        ResetDoorState();
        SetTestClock({1993, 1, 5, 2, 23, 59, 50, 0});  // the stalls run across midnight
        SetDelayHook([this](unsigned ms) {
            AdvanceClock(ms);
            waitedMs += ms;
            if (onDelay) onDelay(waitedMs);
        });
    }
    void TearDown() override {
        SetDelayHook({});
        UseRealClock();
        ResetDoorState();
        ComFixture::TearDown();
    }
    // Fills the ring with CTS low; bytes a, b, c, ...
    void FillRing() {
        for (int i = 0; i < kTxRingSize; ++i) com_put('a' + i);
        ASSERT_EQ(ComPort().tx_count.load(), kTxRingSize);
    }
    static int StallsLogged() {
        int n = 0;
        for (const auto& slot : Door().Log.LogBuffer)
            if (slot.str().find("Modem held CTS low for 30 seconds") != std::string::npos) ++n;
        return n;
    }

    uint64_t waitedMs = 0;
    std::function<void(uint64_t)> onDelay;
};

TEST_F(ComStall, PutWaitingForRoomDropsTheByteWhenTheCarrierGoes) {
    line->SetCts(false);
    Install();
    FillRing();
    onDelay = [&](uint64_t ms) {
        if (ms == 1000) line->SetCarrier(false);
    };
    com_put('!');
    EXPECT_EQ(waitedMs, 1000u);
    EXPECT_EQ(StallsLogged(), 0);
    line->SetCts(true);
    ASSERT_TRUE(line->WaitForSent(16, kLongWait));
    ASSERT_TRUE(WaitTransmitIdle(1, kLongWait));
    EXPECT_EQ(line->Sent(), "abcdefghijklmnop");
}

// Modem commands go out with no call on the line: the ring drains while CTS
// is on, so nothing may be dropped for want of a carrier alone.
TEST_F(ComDriver, PutWithoutCarrierButWithCtsLosesNothing) {
    line->SetCarrier(false);
    Install();
    const std::string init = "ATM1X4V1&C1&D2S0=0H0\rATDT5551212\r\n";
    for (char ch : init) com_put(uint8_t(ch));
    ASSERT_TRUE(line->WaitForSent(init.size(), kLongWait));
    EXPECT_EQ(line->Sent(), init);
}

// A modem on hook (DSR on, no carrier) may hold CTS low for a moment: the writer waits for it.
TEST_F(ComStall, ModemOnHookHoldingCtsLowForThreeSecondsLosesNothing) {
    line->SetLines({.cts = false, .dsr = true, .ri = false, .dcd = false});
    Install();
    onDelay = [&](uint64_t ms) {
        if (ms == 3000) line->SetCts(true);
    };
    const std::string init = "ATM1X4V1&C1&D2S0=0H0\rATDT5551212\r";
    for (char ch : init) com_put(uint8_t(ch));
    ASSERT_TRUE(line->WaitForSent(init.size(), kLongWait));
    EXPECT_EQ(line->Sent(), init);
    EXPECT_GE(waitedMs, 3000u);
    EXPECT_EQ(StallsLogged(), 0);
}

// A line that is gone (every modem line off) takes nothing, at once instead of 30 s a byte:
// a byte queued for it would go out, stale, once it is back.
TEST_F(ComStall, PutToALineThatIsGoneDropsAtOnce) {
    line->SetLines(ModemLines{});
    Install();
    for (int i = 0; i < 40; ++i) com_put('x');
    EXPECT_EQ(waitedMs, 0u);
    EXPECT_EQ(ComPort().tx_count.load(), 0);
    EXPECT_EQ(StallsLogged(), 0);
}

// Bytes that waited in the ring when the line went away are for the line that went, not
// for the one that comes back: nothing of them glues onto the next command.
TEST_F(ComStall, RingIsDroppedWhenTheLineGoes) {
    line->SetLines({.cts = false, .dsr = true, .ri = false, .dcd = false});
    Install();
    for (char ch : std::string("ATM1X4V1&C1")) com_put(uint8_t(ch));
    ASSERT_EQ(ComPort().tx_count.load(), 11);
    line->SetLines(ModemLines{});
    EXPECT_TRUE(support::WaitUntil([] { return ComPort().tx_count.load() == 0; }, kLongWait,
                                   std::chrono::milliseconds(1)));
    line->SetLines({.cts = true, .dsr = true, .ri = false, .dcd = false});
    for (char ch : std::string("ATH1\r")) com_put(uint8_t(ch));
    ASSERT_TRUE(line->WaitForSent(5, kLongWait));
    EXPECT_EQ(line->Sent(), "ATH1\r");
}

// The bound counts per stall: the first byte that finds no room waits 30 s, the stall is
// logged once, and every byte after it is dropped at once until CTS rises. A new stall after
// that waits and is logged again.
TEST_F(ComStall, PutWaitingForRoomGivesUpAfterThirtySecondsOfCtsLow) {
    line->SetCts(false);
    Install();
    FillRing();
    com_put('!');  // returns only once it gives up
    EXPECT_GE(waitedMs, uint64_t{kComPutGiveUpSeconds} * 1000);
    EXPECT_LT(waitedMs, uint64_t{kComPutGiveUpSeconds} * 1000 + 100);
    EXPECT_EQ(StallsLogged(), 1);
    EXPECT_TRUE(com_tx_stalled());

    const uint64_t gaveUpAt = waitedMs;
    for (int i = 0; i < 100; ++i) com_put('x');
    EXPECT_EQ(waitedMs, gaveUpAt) << "bytes after a stall ran out are dropped at once";
    EXPECT_EQ(StallsLogged(), 1);

    line->SetCts(true);
    ASSERT_TRUE(line->WaitForSent(16, kLongWait));
    ASSERT_TRUE(WaitTransmitIdle(1, kLongWait));
    EXPECT_FALSE(com_tx_stalled());
    com_put('Z');  // CTS is back: queued again
    ASSERT_TRUE(line->WaitForSent(17, kLongWait));
    EXPECT_EQ(line->Sent(), "abcdefghijklmnopZ");

    line->SetCts(false);
    FillRing();
    com_put('!');
    EXPECT_GE(waitedMs - gaveUpAt, uint64_t{kComPutGiveUpSeconds} * 1000);
    EXPECT_EQ(StallsLogged(), 2);
}

TEST_F(ComDriver, CarrierAndDtrFollowTheLine) {
    Install();
    EXPECT_TRUE(com_carrier());
    line->SetCarrier(false);
    EXPECT_FALSE(com_carrier());
    line->SetCarrier(true);
    EXPECT_TRUE(com_carrier());

    com_dtr_off();
    EXPECT_FALSE(line->Dtr());
    EXPECT_EQ(ReadReg(kMcr), 0x0A);
    com_dtr_on();
    EXPECT_TRUE(line->Dtr());
    EXPECT_EQ(ReadReg(kMcr), 0x0B);
    EXPECT_TRUE(line->Rts());
}

TEST_F(ComDriver, PurgesEmptyBothRings) {
    line->SetCts(false);
    Install();
    line->Feed("xyz");
    Drain();
    for (char ch : std::string("queued")) com_put(ch);
    com_purge_rx();
    com_purge_tx();
    EXPECT_TRUE(com_rx_empty());
    EXPECT_EQ(ComPort().tx_count.load(), 0);
    EXPECT_EQ(ComPort().rx_head, 1);
    EXPECT_EQ(ComPort().tx_tail, 1);
    line->SetCts(true);
    com_put('!');
    ASSERT_TRUE(line->WaitForSent(1, kLongWait));
    ASSERT_TRUE(WaitTransmitIdle(1, kLongWait));
    EXPECT_EQ(line->Sent(), "!");
}

TEST_F(ComDriver, ClosedDriverDoesNothingAndAnswersEmpty) {
    line->Feed("ignored");
    com_put('x');
    com_set_baud(300);
    com_set_format(1, 2);
    com_dtr_off();
    com_purge_rx();
    com_purge_tx();
    EXPECT_EQ(com_get(), 0);
    EXPECT_TRUE(com_rx_empty());
    EXPECT_TRUE(com_tx_has_room());
    EXPECT_FALSE(com_carrier());
    EXPECT_TRUE(line->Dtr());
    EXPECT_EQ(ReadDivisor(kCom1), 12);
    EXPECT_EQ(ReadReg(kLcr), 0x03);
    EXPECT_TRUE(WaitTransmitIdle(1, kLongWait));
    EXPECT_EQ(line->Sent(), "");
    com_remove();  // harmless when closed
}

// The exit procedure closes the port after the door's exit handler, whichever
// way the run ends.
TEST_F(ComDriver, ShutdownRunsAfterTheExitHandlerAtEveryEnd) {
    struct Case {
        const char* name;
        bool halt;
        int code;
    };
    const Case cases[] = {{"halt", true, 12}, {"normal end", false, 0}};
    for (const Case& c : cases) {
        bool openInHandler = false;
        const int code = RunProgram([&] {
            RegisterComShutdown();
            AddExitProc([&] { openInHandler = ComPort().open; });  // the door's exit handler
            ASSERT_EQ(com_install(1), kComInstalled);
            if (c.halt) Halt(c.code);
        });
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_TRUE(openInHandler) << c.name;
        EXPECT_FALSE(ComPort().open) << c.name;
        EXPECT_EQ(GetIntVec(0x0C), nullptr) << c.name;
        EXPECT_NE(port_in(kPicMaskPort) & kIrq4, 0) << c.name;
    }
}

}  // namespace

// A poll loop waiting on the line sleeps until the interrupt handler has taken what came,
// however long that takes: the byte or the carrier's drop ends the sleep at its moment on
// the virtual clock.
TEST_F(ComDriver, ALineEventEndsAnIdleWaitAtOnce) {
    struct Case {
        const char* name;
        bool byte;  // else the carrier drops
    };
    for (const Case& c : {Case{"a byte arrives", true}, Case{"the carrier drops", false}}) {
        SCOPED_TRACE(c.name);
        Install();
        SetTestClock({2026, 12, 24, 0, 12, 0, 0, 0});
        unsigned elapsed = 0;
        SetDelayHook([&](unsigned ms) {
            elapsed += ms;
            AdvanceClock(ms);
            if (elapsed != 300) return;
            if (c.byte) {
                line->Feed("x");
                Drain();
            } else {
                line->SetCarrier(false);
                ASSERT_TRUE(WaitReceiveDrained(1, kLongWait));  // the handler has run
            }
        });
        while (com_rx_empty() && com_carrier() && elapsed < 5000) Delay(1);
        EXPECT_EQ(elapsed, 300u);
        SetDelayHook({});
        UseRealClock();
        com_remove();
        line->SetCarrier(true);
    }
}
