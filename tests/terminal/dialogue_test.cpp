// The dialogue primitives against a scripted keyboard and a test line playing the caller.
#include <gmock/gmock.h>

#include "platform/testing/hooks.h"
#include "run/exit_codes.h"
#include "terminal/terminal_fixture.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace terminaltest {
namespace {

// Each test queues local keys with Type or caller bytes with CallerTypes, calls a dialogue
// function, and then compares its result with what the line carried to the caller. CallerSaw()
// gathers everything sent since the last TakeSent(), so a test that makes several checks empties
// it in between. Keys have to be queued before the call, because the call waits inside itself
// until it is answered, the carrier drops or the inactivity limit runs out. Run() turns such an
// early end into an exit code.
class DialogueTest : public TerminalTest {
protected:
    // The base SetUp comes first because it resets the state that is filled in here. 180 seconds
    // is the same limit as the 3 minutes, which the notice prints. Both clocks start now, so
    // neither limit has begun to run.
    void SetUp() override {
        TerminalTest::SetUp();
        OpenLine();
        Door().Config.TimeoutMinutes = 3;
        Door().TimeoutSeconds = 180;
        Door().MinutesAllowed = 60;
        Door().StartTime = Door().LastActivity = NowSeconds();
    }
    // Bytes from the caller, waiting in the receive ring before the door looks.
    void CallerTypes(const std::string& bytes) {
        line->Feed(bytes);
        // Without this wait the door could look before the bytes have crossed the line, and the
        // result would depend on timing.
        ASSERT_TRUE(WaitReceiveDrained(1, std::chrono::seconds(5)));
    }
};

TEST_F(DialogueTest, TheTwentyThirdLineBreakPagesOnBothSides) {
    // Queued up front for the pause at the 23rd break, which would otherwise wait until the
    // inactivity limit.
    Type("x");
    for (int i = 0; i < 22; ++i) NewLine();
    EXPECT_EQ(LineCount(), 22);
    std::string breaks;
    for (int i = 0; i < 22; ++i) breaks += "\r\n";
    EXPECT_EQ(CallerSaw(), breaks);
    line->TakeSent();
    NewLine();
    // The 25 blanks are exactly as long as the prompt, so they wipe it before the next line is
    // written.
    const std::string pause = "\r\nPress any Key to Continue\r" + std::string(25, ' ') + "\r";
    EXPECT_EQ(CallerSaw(), pause);
    // The transcript has CR LF only: the CR that goes back over the prompt ends its line.
    EXPECT_THAT(transcript, EndsWith("\r\nPress any Key to Continue\r\n" + std::string(25, ' ')));
    // One, not zero: the break that paged counts as the first of the new page.
    EXPECT_EQ(LineCount(), 1);
}

// Local keys typed before the question still count: x and 5 are passed over without echo, then n
// answers. The result is the capital letter, while the caller sees the whole word.
TEST_F(DialogueTest, AskYesNoIgnoresOtherKeysAndDropsTypedAhead) {
    CallerTypes("Y");
    Type("x5n");
    EXPECT_EQ(AskYesNo("Continue? "), 'N');
    EXPECT_EQ(CallerSaw(), "Continue? No");

    line->TakeSent();
    CallerTypes("q");
    Type("y");
    EXPECT_EQ(AskYesNo("Sure? "), 'Y');
    EXPECT_EQ(CallerSaw(), "Sure? Yes");
}

TEST_F(DialogueTest, ReadPasswordMasksUpperCasesAndNeedsFourCharacters) {
    struct Case {
        const char* typed;
        const char* result;
        std::string echo;
    };
    const std::string b2 = "\xB2";
    // Enter is ignored below four characters, so in the first case only the second one ends the
    // input. Erasing an empty field echoes nothing, the 17th character is dropped without a mask,
    // and a control character is skipped while a blank is kept.
    const Case cases[] = {
        {"abc\rd\r", "ABCD", b2 + b2 + b2 + b2},
        {"\babcd\r", "ABCD", b2 + b2 + b2 + b2},
        {"ab\bcde\r", "ACDE", b2 + b2 + "\b \b" + b2 + b2 + b2},
        {"ab\x7F"
         "cde\r",
         "ACDE", b2 + b2 + "\b \b" + b2 + b2 + b2},  // DEL erases too
        {"abcdefghijklmnopq\r", "ABCDEFGHIJKLMNOP",
         [&] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += b2;
             return s;
         }()},
        {"a\x01"
         "b c\r",
         "AB C", b2 + b2 + b2 + b2},
    };
    for (const Case& c : cases) {
        line->TakeSent();
        Type(c.typed);
        EXPECT_EQ(ReadPassword("Password: "), c.result) << c.typed;
        EXPECT_EQ(CallerSaw(), "Password: " + c.echo + "\r\n") << c.typed;
    }
}

TEST_F(DialogueTest, ReadPhoneTakesExactlyTenDigitsWithDashes) {
    struct Case {
        const char* typed;
        const char* result;
        const char* echo;
    };
    // The dash appears with the third digit, so erasing that digit takes back two columns. Enter
    // after nine digits is ignored, and so is an eleventh digit. In the last case 40455 loses
    // three digits and leaves 40; 5121212 and 2 then complete 405-121-2122.
    const Case cases[] = {
        {"214\b45551212\r", "214-555-1212", "214-\b \b\b \b4-555-1212"},
        {"214\x7F"
         "45551212\r",
         "214-555-1212", "214-\b \b\b \b4-555-1212"},
        {"404555121\r23\r", "404-555-1212", "404-555-1212"},
        {"(404) 555-1212\r", "404-555-1212", "404-555-1212"},
        {"\b40455\b\b\b5121212x2\r", "405-121-2122", ""},
    };
    for (const Case& c : cases) {
        line->TakeSent();
        Type(c.typed);
        EXPECT_EQ(ReadPhone("Phone: "), c.result) << c.typed;
        // An empty echo means that only the result is checked.
        if (*c.echo) {
            EXPECT_EQ(CallerSaw(), std::string("Phone: ") + c.echo + "\r\n") << c.typed;
        }
    }
}

TEST_F(DialogueTest, LocalKeyComesBeforeTheCallersByte) {
    CallerTypes("r");
    Type("l");
    EXPECT_EQ(ReadInput(), 'l');
    EXPECT_EQ(ReadInput(), 'r');
}

// A reader that gets 0 must read once more, or the scan code will be taken for an ordinary key.
TEST_F(DialogueTest, ExtendedKeyArrivesAsZeroThenScanCode) {
    QueueKey(kKeyUp);
    EXPECT_EQ(ReadInput(), 0);
    EXPECT_EQ(ReadInput(), Scan::Up);
}

TEST_F(DialogueTest, LostCarrierWhileWaitingEndsTheRun) {
    line->SetCarrier(false);
    ASSERT_TRUE(WaitReceiveDrained(1, std::chrono::seconds(5)));
    EXPECT_EQ(Run([] { ReadInput(); }), kExitCarrierLost);
}

// Unlike waiting for input, sending without a carrier does not end the run.
TEST_F(DialogueTest, SendCharShowsLocallyOnlyWithoutCarrier) {
    SendText("ab");
    line->SetCarrier(false);
    ASSERT_TRUE(WaitReceiveDrained(1, std::chrono::seconds(5)));
    SendText("cd");
    EXPECT_EQ(CallerSaw(), "ab");
    EXPECT_THAT(transcript, EndsWith("abcd"));
}

TEST_F(DialogueTest, WaitingTooLongEndsTheRunWithTheNotice) {
    // Nothing is ever typed: the 180-second limit runs out on the test clock.
    const int32_t start = NowSeconds();
    LineCount() = 22;  // the notice must not page
    EXPECT_EQ(Run([] { PressAnyKey(); }), kExitInactivity);
    // The limit must be passed, not just reached, so the run ends in second 181.
    EXPECT_EQ(NowSeconds() - start, 181);
    EXPECT_THAT(CallerSaw(), EndsWith("\r\n\a3 Minute Inactivity Timer has expired!"));
}

TEST_F(DialogueTest, CursorShapes) {
    HideCursor();
    EXPECT_EQ(CursorShapeStart(), 14);
    EXPECT_EQ(CursorShapeEnd(), 0);
    ShowCursor();
    EXPECT_EQ(CursorShapeStart(), 6);
    EXPECT_EQ(CursorShapeEnd(), 7);
}

}  // namespace
}  // namespace terminaltest
