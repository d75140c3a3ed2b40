// A fresh simulated PC with an in-memory modem line at COM1, for tests of the
// driver and of everything that talks through it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "platform/testing/hooks.h"
#include "serial/com.h"
#include "support/test_line.h"

constexpr uint16_t kCom1 = 0x3F8;
constexpr auto kLongWait = std::chrono::seconds(20);

class ComFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatformRunState();
        ResetSerialState();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }
    void TearDown() override {
        ResetSerialState();
        ResetPlatformRunState();
    }

    // Installs COM1 at a fast rate so byte timing does not slow the tests.
    void Install(uint16_t baud = 38400) {
        ASSERT_EQ(com_install(1), kComInstalled);
        com_set_baud(baud);
    }

    // Waits until every byte fed so far has gone through the handler.
    void Drain() { ASSERT_TRUE(WaitReceiveDrained(1, kLongWait)); }

    std::shared_ptr<TestLine> line;
};

// A chip register read with interrupts off, so no handler runs in between.
inline uint8_t ReadReg(uint16_t port) {
    DisableInterrupts();
    const uint8_t value = port_in(port);
    EnableInterrupts();
    return value;
}

// The divisor latch of the chip at base.
inline uint16_t ReadDivisor(uint16_t base) {
    DisableInterrupts();
    const uint8_t lcr = port_in(base + uart8250::kLcr);
    port_out(base + uart8250::kLcr, lcr | uart8250::kLcrDlab);
    const uint16_t divisor = port_in(base + uart8250::kDll) | (port_in(base + uart8250::kDlm) << 8);
    port_out(base + uart8250::kLcr, lcr);
    EnableInterrupts();
    return divisor;
}
