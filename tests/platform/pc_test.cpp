// The PC model: the port space, the interrupt flag and the 8259.
#include "platform/pc/pc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/testing/hooks.h"

namespace {

// IRQ 5 (vector 0x0D) is free of COM chips, so a test can drive it by hand.
constexpr int kIrq = 5;
constexpr uint8_t kVector = kPicVectorBase + kIrq;

// Guards g_calls, which the handler raises while the test thread waits on g_called. The handler
// stores g_flagClearInHandler before taking the lock, so a test that has seen the new count also
// sees that flag.
std::mutex g_mutex;
std::condition_variable g_called;
int g_calls = 0;
bool g_flagClearInHandler = false;
bool g_endInterrupt = true;

// Lowers the line before ending the interrupt, so the request is already gone when the IRQ may be
// delivered again. The count is published before the end of interrupt is sent, so a waiting test
// can wake while the IRQ is still in service.
void CountingHandler() {
    g_flagClearInHandler = InterruptsDisabledHere();
    SetIrqLine(kIrq, 0, false);
    {
        std::lock_guard lock(g_mutex);
        ++g_calls;
    }
    g_called.notify_all();
    if (g_endInterrupt) port_out(kPicCommandPort, kPicEndOfInterrupt);
}

// Counts calls since SetUp, not since this wait began, so a second interrupt is awaited with n =
// 2. Returns false if the timeout passes first.
bool WaitForCalls(int n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(g_mutex);
    return g_called.wait_for(lock, timeout, [&] { return g_calls >= n; });
}

int Calls() {
    std::lock_guard lock(g_mutex);
    return g_calls;
}

class Pc : public ::testing::Test {
protected:
    // g_flagClearInHandler keeps its old value here, so it means something only after a call has
    // been awaited.
    void SetUp() override {
        ResetMachine();
        g_calls = 0;
        g_endInterrupt = true;
    }
    void TearDown() override {
        SetIrqLine(kIrq, 0, false);
        ResetMachine();
    }
    // Clears bit 5 alone (mask 0x20) by reading the register first, which leaves the other IRQs
    // masked as they were.
    static void Unmask() { port_out(kPicMaskPort, port_in(kPicMaskPort) & ~(1u << kIrq)); }
};

TEST_F(Pc, EmptyPortsReadFFAndForgetWrites) {
    port_out(0x300, 0x12);
    EXPECT_EQ(port_in(0x300), 0xFF);
    EXPECT_EQ(port_in(0x2E0), 0xFF);
}

TEST_F(Pc, MaskRegisterReadsBackAndStartsWithSerialIrqsMasked) {
    EXPECT_EQ(port_in(kPicMaskPort), kPicStartMask);
    port_out(kPicMaskPort, 0x5A);
    EXPECT_EQ(port_in(kPicMaskPort), 0x5A);
    ResetMachine();
    EXPECT_EQ(port_in(kPicMaskPort), kPicStartMask);
}

TEST_F(Pc, RaisedLineRunsTheVectorsHandlerWithInterruptsDisabled) {
    SetIntVec(kVector, CountingHandler);
    EXPECT_EQ(GetIntVec(kVector), &CountingHandler);
    Unmask();
    SetIrqLine(kIrq, 0, true);
    // Must succeed before the flag is read, since only the handler sets it. The check after that
    // shows the test's own thread still has interrupts enabled.
    ASSERT_TRUE(WaitForCalls(1, std::chrono::seconds(10)));
    EXPECT_TRUE(g_flagClearInHandler);
    EXPECT_FALSE(InterruptsDisabledHere());
}

TEST_F(Pc, MaskedIrqWaitsUntilUnmasked) {
    SetIntVec(kVector, CountingHandler);
    SetIrqLine(kIrq, 0, true);
    // Gives a wrongly delivered interrupt time to show up. The line is not raised again
    // afterwards, so the later call proves that the request was kept while masked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Calls(), 0);
    Unmask();
    EXPECT_TRUE(WaitForCalls(1, std::chrono::seconds(10)));
}

TEST_F(Pc, DisabledInterruptsHoldTheHandlerOff) {
    SetIntVec(kVector, CountingHandler);
    Unmask();
    DisableInterrupts();
    DisableInterrupts();  // not counted: one enable releases it
    SetIrqLine(kIrq, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Calls(), 0);
    EnableInterrupts();
    EXPECT_FALSE(InterruptsDisabledHere());
    EXPECT_TRUE(WaitForCalls(1, std::chrono::seconds(10)));
}

TEST_F(Pc, IrqStaysInServiceUntilEndOfInterrupt) {
    // With this off, the handler returns without ending the interrupt and bit 5 (0x20) stays set
    // in the in-service register. The handler has lowered the line, so raising it again makes a
    // second request, which must wait until the test itself writes the end of interrupt.
    g_endInterrupt = false;
    SetIntVec(kVector, CountingHandler);
    Unmask();
    SetIrqLine(kIrq, 0, true);
    ASSERT_TRUE(WaitForCalls(1, std::chrono::seconds(10)));
    EXPECT_EQ(PicInService(), 1u << kIrq);
    SetIrqLine(kIrq, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Calls(), 1);
    port_out(kPicCommandPort, kPicEndOfInterrupt);
    EXPECT_TRUE(WaitForCalls(2, std::chrono::seconds(10)));
}

TEST_F(Pc, IrqWithoutHandlerIsHeldBack) {
    Unmask();
    SetIrqLine(kIrq, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The request must not be taken into service while the vector is empty, or it would block the
    // IRQ with nobody to end it. Installing the handler is then enough to deliver it, without
    // raising the line again.
    EXPECT_EQ(PicInService(), 0);
    SetIntVec(kVector, CountingHandler);
    EXPECT_TRUE(WaitForCalls(1, std::chrono::seconds(10)));
}

}  // namespace
