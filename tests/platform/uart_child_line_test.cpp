// A child program owning the line of a COM chip for its run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/pc/child_on_line.h"
#include "platform/pc/console.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"
#include "platform/pc/uart_registers.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "support/test_line.h"
#include "support/wait.h"

namespace {

class ChildOnLine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPcRunState();
        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }
    void TearDown() override { ResetPcRunState(); }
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

// Whatever ends the line ends the child: a dropped carrier, a line that is gone, the caller's
// time, a termination request. The child is hung up, and one that ignores the hang-up is
// killed after the grace time.
TEST_F(ChildOnLine, ChildIsTiedToTheLine) {
    struct Case {
        const char* what;
        ChildLineEnd end;
        bool ignoresHangup;
    };
    size_t sentBefore = 0;
    for (const Case& c : {Case{"carrier", ChildLineEnd::CarrierLost, false},
                          Case{"line gone", ChildLineEnd::LineGone, true},
                          Case{"time", ChildLineEnd::TimeUp, false},
                          Case{"signal", ChildLineEnd::Signalled, false}}) {
        SCOPED_TRACE(c.what);
        line->SetLines({true, true, false, true});
        sentBefore += 5;  // the line counts every byte sent in the test
        ChildLineTie tie;
        if (c.end == ChildLineEnd::TimeUp) tie.timeUpAtMs = NowMilliseconds() + 300;
        std::thread fault([&] {
            if (!line->WaitForSent(sentBefore, std::chrono::seconds(20))) return;
            if (c.end == ChildLineEnd::CarrierLost) line->SetCarrier(false);
            if (c.end == ChildLineEnd::LineGone) line->SetLines(ModemLines{});
            if (c.end == ChildLineEnd::Signalled) RaiseTerminationRequest(SIGTERM);
        });
        const std::string script = std::string(c.ignoresHangup ? "trap '' HUP; " : "") +
                                   "printf READY; sleep 60; sleep 60";
        const auto start = std::chrono::steady_clock::now();
        const int status = RunChildOnComLine(1, "sh", {"-c", script}, tie);
        const auto took = std::chrono::steady_clock::now() - start;
        fault.join();
        ResetTerminationSignals();
        line->TakeSent();
        EXPECT_EQ(LastChildEnd(), c.end);
        EXPECT_EQ(status, 128 + (c.ignoresHangup ? SIGKILL : SIGHUP));
        // Well short of the child's own minute; the killed one has had its grace time.
        EXPECT_LT(took, std::chrono::seconds(40));
        if (c.ignoresHangup) {
            EXPECT_GE(took, std::chrono::milliseconds(kChildHangupGraceMs));
        }
    }
}

// The child's bytes reach the line no faster than the line's rate, and not at all while CTS
// is low.
TEST_F(ChildOnLine, RelayKeepsToTheRateAndToCts) {
    ChildLineTie tie;
    tie.bitsPerSecond = 9600;  // 960 bytes a second
    const int status = RunChildOnComLine(1, "head", {"-c", "1000", "/dev/zero"}, tie);
    EXPECT_EQ(status, 0);
    const auto times = line->SendTimes();
    ASSERT_EQ(times.size(), 1000u);
    // The first window goes at once; the rest take a character time (1.04 ms) each.
    EXPECT_GE(times.back() - times.front(), std::chrono::milliseconds(900));

    line->TakeSent();
    line->SetCts(false);
    std::thread caller([this] {
        // Nothing may come while CTS is low; then CTS rises and the rest flows.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const size_t during = line->Sent().size();
        line->SetCts(true);
        EXPECT_EQ(during, 0u);
    });
    tie.bitsPerSecond = 115200;
    EXPECT_EQ(RunChildOnComLine(1, "head", {"-c", "100", "/dev/zero"}, tie), 0);
    caller.join();
    EXPECT_EQ(line->Sent().size(), 100u);
}

}  // namespace
