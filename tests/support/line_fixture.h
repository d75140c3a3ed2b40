// A run of the serial driver's users with a test line at COM1 playing the caller
// (support/run_fixture.h for the rest of the run).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "serial/com.h"
#include "support/com_line.h"
#include "support/run_fixture.h"
#include "support/test_line.h"

namespace support {

// A run with a test line at COM1 playing the caller. The line keeps up with the door as a
// fast line would, so the caller sees everything that is sent.
class LineTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ResetSerialState();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }

    void TearDown() override {
        ResetSerialState();
        RunTest::TearDown();
        DetachComChip(1);
    }

    void AfterDelay() override { DrainLine(); }

    // Opens COM1 on the test line as the start-up does, for tests of single pieces.
    void OpenLine() {
        Door().ComPortNumber = 1;
        Door().Baud = 57600;
        ASSERT_EQ(com_install(1), kComInstalled);
        com_set_baud(57600);
        com_set_format(0, 1);
    }

    // Waits (in real time) until the transmit ring and the chip have sent everything.
    static void DrainLine() { DrainComOutput(std::chrono::seconds(10)); }

    // What the caller has been sent so far, once all of it is out.
    std::string CallerSaw() {
        DrainLine();
        return line->Sent();
    }

    std::shared_ptr<TestLine> line;
};

}  // namespace support
