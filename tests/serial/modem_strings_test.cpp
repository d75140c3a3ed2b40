// Modem strings and the hang-up sequence, played into the simulated line.
#include "serial/modem_strings.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "serial/com_fixture.h"
#include "support/com_line.h"

namespace {

class ModemStrings : public ComFixture {
protected:
    void SetUp() override {
        ComFixture::SetUp();
        Install();
        // Pauses are recorded, not slept; a test may act at a given pause.
        SetDelayHook([this](unsigned ms) {
            delays.push_back(ms);
            if (onDelay) onDelay(ms);
        });
        SetTranscriptCapture(&screen);
        HangupCounter() = 0;
    }

    // Everything the string put on the line, once the chip has sent it.
    std::string SentAfter(size_t expected) {
        EXPECT_TRUE(line->WaitForSent(expected, kLongWait));
        EXPECT_TRUE(WaitTransmitIdle(1, kLongWait));
        return line->Sent();
    }

    std::vector<unsigned> delays;
    std::function<void(unsigned)> onDelay;
    std::string screen;
};

TEST_F(ModemStrings, PlaysTheLanguage) {
    struct Case {
        const char* in;
        std::string sent;
        std::vector<unsigned> pauses;
    };
    const Case cases[] = {
        {"at&f^m", "AT&F\r", {}},
        {"~~", "", {500, 500}},
        {"ATDT9,555", "ATDT9555", {50}},
        {"AT|", "AT\r", {}},
        {"^X", "", {}},
        {"AT^", "AT", {}},
        {"^", "", {}},
        {"`a`", "A", {100, 100}},
        {"^^M", "M", {}},  // a caret consumes the next character, caret included
        {"x{z}", "X{Z}", {}},
    };
    for (const Case& c : cases) {
        line->TakeSent();
        delays.clear();
        const size_t before = line->SendTimes().size();
        SendModemString(c.in);
        EXPECT_TRUE(line->WaitForSent(before + c.sent.size(), kLongWait));
        EXPECT_TRUE(WaitTransmitIdle(1, kLongWait));
        EXPECT_EQ(line->Sent(), c.sent) << c.in;
        EXPECT_EQ(delays, c.pauses) << c.in;
    }
}

TEST_F(ModemStrings, CaretMinusPlusDropsAndRaisesDtr) {
    SendModemString("^-^+");
    EXPECT_EQ(line->DtrHistory(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(line->Dtr());
    SendModemString("^-~~~~~");
    EXPECT_FALSE(line->Dtr());
    EXPECT_EQ(delays, (std::vector<unsigned>(5, 500)));
    EXPECT_EQ(SentAfter(0), "");
}

TEST_F(ModemStrings, LongStringWaitsForRoomAndLosesNothing) {
    const std::string text(200, 'A');
    SendModemString(text);
    EXPECT_EQ(SentAfter(text.size()), text);
}

class Hangup : public ModemStrings {
protected:
    void SetUp() override {
        ModemStrings::SetUp();
        // The pause at the end lets the line drain before the next step purges it.
        Door().Config.HangupString.assign("ATH0^M~");
        Door().Config.HangupAttempts = 3;
        onDelay = [this](unsigned ms) {
            if (ms == 500) DrainOutput();
            if (onPause) onPause(ms);
        };
    }
    // Waits until the ring is empty and the chip has sent its last byte.
    static void DrainOutput() { EXPECT_TRUE(support::DrainComOutput(kLongWait)); }
    // Runs the sequence; the exit code it ended the run with, 0 when it returned.
    int Run() {
        return RunProgram([] { HangupSequence(); });
    }
    int InternalHangups() const { return int(std::count(delays.begin(), delays.end(), 1000u)); }

    std::function<void(unsigned)> onPause;
};

TEST_F(Hangup, CarrierDroppingOnTheFirstStringReturnsAtOnce) {
    onPause = [this](unsigned) { line->SetCarrier(false); };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(HangupCounter(), 1);
    EXPECT_EQ(InternalHangups(), 0);
    EXPECT_EQ(screen.find("External hangup failed"), std::string::npos);
    EXPECT_NE(screen.find("Modem Result = ATH0^M~"), std::string::npos);
    EXPECT_EQ(SentAfter(5), "ATH0\r");
}

TEST_F(Hangup, CarrierThatNeverDropsEndsTheRunWith26) {
    EXPECT_EQ(Run(), 26);
    EXPECT_EQ(HangupCounter(), 3);
    EXPECT_EQ(InternalHangups(), 3);
    EXPECT_EQ(SentAfter(15), "ATH0\rATH0\rATH0\r");
    EXPECT_EQ(line->DtrHistory(), (std::vector<bool>{false}));  // dropped, and left down
    EXPECT_NE(screen.find("External hangup failed, switching to internal hangup routines... "),
              std::string::npos);
}

TEST_F(Hangup, CarrierDroppingInTheThirdInternalHangupReturnsNormally) {
    int seconds = 0;
    onPause = [&](unsigned ms) {
        if (ms == 1000 && ++seconds == 3) line->SetCarrier(false);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(HangupCounter(), 3);
    EXPECT_EQ(InternalHangups(), 3);
}

TEST_F(Hangup, StringGoesOutOnceEvenWithNoAttemptsAllowed) {
    Door().Config.HangupAttempts = 0;
    EXPECT_EQ(Run(), 26);
    EXPECT_EQ(HangupCounter(), 1);
    EXPECT_EQ(SentAfter(5), "ATH0\r");
}

// The note goes on the activity line in red and is wiped again; the feedback
// line shows the configured string.
TEST_F(Hangup, InternalHangupUsesTheDialingScreenLines) {
    SetTextAttr(0x1F);
    InternalHangup();
    const VideoCell* screenCells = ActiveVideoMemory();
    const VideoCell& activity = screenCells[(8 - 1) * kScreenColumns + (8 - 1)];
    EXPECT_EQ(activity.ch, ' ');
    EXPECT_EQ(activity.attr, 0x4F);
    EXPECT_EQ(screenCells[(8 - 1) * kScreenColumns + (72 - 1)].attr, 0x4F);
    EXPECT_EQ(screenCells[(8 - 1) * kScreenColumns + (73 - 1)].attr, 0x07) << "65 columns only";
    EXPECT_FALSE(line->Dtr());
    EXPECT_EQ(delays, (std::vector<unsigned>{50, 50, 1000}));

    onPause = [this](unsigned) { line->SetCarrier(false); };
    Door().Config.HangupString.assign("~");
    EXPECT_EQ(Run(), 0);
    const VideoCell* feedback = &screenCells[(13 - 1) * kScreenColumns + (8 - 1)];
    std::string shown;
    for (int i = 0; i < 16; ++i) shown += char(feedback[i].ch);
    EXPECT_EQ(shown, "Modem Result = ~");
}

}  // namespace
