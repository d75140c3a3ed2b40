// A child program owning the line of a COM chip for its run.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/pc/child_on_line.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "platform/pc/video.h"
#include "support/wait.h"

namespace {

class ChildOnLine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMachine();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }
    void TearDown() override {
        SetTranscriptCapture(nullptr);
        ResetConsole();
        ResetMachine();
    }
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
    EXPECT_TRUE(support::WaitUntil(
        [] { return (port_in(0x3F8 + uart8250::kLsr) & uart8250::kLsrDataReady) != 0; },
        std::chrono::seconds(20), std::chrono::milliseconds(1)));
    EXPECT_EQ(port_in(0x3F8 + uart8250::kRbr), 'z');
}

// A transfer program reports its progress on standard error, redrawing one line with CR.
// Each report is a line of its own in the console's window and in the transcript, after
// the prompt the door left the cursor on.
TEST_F(ChildOnLine, ChildsErrorLinesComeThroughTheConsoleOnRowsOfTheirOwn) {
    ResetConsole();
    std::string transcript;
    SetTranscriptCapture(&transcript);
    PutStatusText(1, 13, 0x70, "status row");
    Window(1, 10, 80, 12);
    ConsoleWrite("Choices:Z");
    const int status = RunChildOnComLine(
        1, "sh",
        {"-c",
         "printf 'one\\n' >&2; printf 'two\\rthree\\r' >&2; printf 'to the caller';"
         "printf '\\r\\nlast' >&2"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(transcript, "Choices:Z\r\none\r\ntwo\r\nthree\r\nlast\r\n");
    EXPECT_EQ(line->Sent(), "to the caller");
    const auto row = [](int y) {
        std::string s;
        for (int x = 0; x < 80; ++x)
            s += char(ActiveVideoMemory()[(y - 1) * kScreenColumns + x].ch);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    // The window scrolled as the lines came; the row below it is untouched.
    EXPECT_EQ(row(10), "three");
    EXPECT_EQ(row(11), "last");
    EXPECT_EQ(row(12), "");
    EXPECT_EQ(row(13), "status row");
}

TEST_F(ChildOnLine, ProgramThatCannotStartAnswers127) {
    EXPECT_EQ(RunChildOnComLine(1, "/nonexistent/gsz", {"sz", "rules.txt"}), 127);
    EXPECT_FALSE(LastChildStarted());
}

}  // namespace
