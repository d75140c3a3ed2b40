// A child program owning the line of a COM chip for its run.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/child_on_line.h"
#include "platform/pc.h"
#include "platform/uart.h"
#include "platform/uart_registers.h"

namespace {

class ChildOnLine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMachine();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }
    void TearDown() override { ResetMachine(); }
    std::shared_ptr<TestLine> line;
};

TEST_F(ChildOnLine, ChildTalksToTheCallerAndItsStatusComesBack) {
    // The caller answers once the child has spoken, so every byte is the child's.
    std::thread caller([this] {
        if (line->WaitForSent(5, std::chrono::seconds(20))) line->Feed(std::string("a\xFF\0", 3));
    });
    const int status = RunChildOnComLine(
        1, "sh",
        {"-c", "printf READY; printf GOT; head -c 3 | od -An -tx1 | tr -d ' \\n'; exit 3"});
    caller.join();
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(LastChildStarted());
    EXPECT_EQ(line->Sent(), "READYGOT61ff00");

    // The chip has its line back: bytes reach RBR again.
    line->Feed("z");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(port_in(0x3F8 + uart8250::kLsr) & uart8250::kLsrDataReady) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(port_in(0x3F8 + uart8250::kRbr), 'z');
}

TEST_F(ChildOnLine, ProgramThatCannotStartAnswers127) {
    EXPECT_EQ(RunChildOnComLine(1, "/nonexistent/gsz", {"sz", "rules.txt"}), 127);
    EXPECT_FALSE(LastChildStarted());
}

}  // namespace
