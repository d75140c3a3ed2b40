// The dialogue primitives. Output is paced one character a millisecond and goes to both
// sides; input is a 1 ms poll that also watches the carrier and the timers, so a caller who
// hangs up or falls asleep ends the run from inside whatever prompt he was at.
#include "terminal/dialogue.h"

#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "terminal/ansi.h"
#include "terminal/timers.h"

namespace {

constexpr uint8_t kBs = 8;
constexpr uint8_t kDel = 0x7F;  // what most terminals' Backspace key sends
constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;
constexpr std::size_t kPasswordMin = 4;
constexpr std::size_t kPasswordMax = 16;
constexpr std::size_t kPhoneDigits = 10;

// Ctrl-H or DEL: a caller's terminal sends either for the key that erases.
bool IsErase(uint8_t c) {
    return c == kBs || c == kDel;
}

uint8_t UpperByte(uint8_t c) {
    return static_cast<uint8_t>(UpperCase(static_cast<char>(c)));
}

// Waits for the next character of a line entry. Nothing waiting costs one 1 ms sleep, so
// the entry loops never spin.
uint8_t NextTypedChar() {
    while (!InputWaiting()) Delay(1);
    return ReadInput();
}

}  // namespace

uint8_t& LineCount() {
    static uint8_t count = 0;
    return count;
}

void SendChar(uint8_t c) {
    // The pause after the character before runs while the transmit ring sends it: the two
    // overlap, so a fast line is paced by the pause and a slow one by its own rate.
    PaceOutput(1);
    ShowLocalChar(static_cast<char>(c));
    if (!Door().LocalConsole && com_carrier()) com_put(c);
}

void SendText(std::string_view s) {
    for (char c : s) SendChar(static_cast<uint8_t>(c));
}

void SendCrLf() {
    SendChar(kCr);
    SendChar(kLf);
}

void NewLine() {
    uint8_t& count = LineCount();
    if (count < kLinesPerPage) {
        ++count;
        SendCrLf();
        return;
    }
    // The erased prompt line stands in for the line break, so no CR LF follows the pause.
    PressAnyKey();
    count = 1;
}

void LetOutputDrain() {
    // Nothing the door said may be lost to what comes next (a screen, a hang-up): at 2400 bit/s
    // the ring still holds the last line for tens of milliseconds. The wait is bounded as every
    // wait is, by the carrier and the timers, and by the driver giving up on a stalled modem.
    while (!Door().LocalConsole && com_carrier() && ComPort().tx_count.load() > 0 &&
           !com_tx_stalled()) {
        CheckTimers();
        Delay(1);
    }
}

void PressAnyKey() {
    Door().LastActivity = NowSeconds();
    SendChar(kCr);
    SendChar(kLf);
    SendText(kPausePrompt);
    do {
        Delay(1);
        CheckTimers();
    } while (!InputWaiting());
    ReadInput();
    SendChar(kCr);
    for (std::size_t i = 0; i < kPausePrompt.size(); ++i) SendChar(' ');
    SendChar(kCr);
}

bool InputWaiting() {
    const DoorState& door = Door();
    if (!door.LocalConsole && !com_carrier()) Halt(kExitCarrierLost);
    CheckTimers();
    if (door.LocalConsole) return KeyPressed();
    return KeyPressed() || !com_rx_empty();
}

uint8_t ReadInput() {
    Door().LastActivity = NowSeconds();
    do {
        Delay(1);
        CheckTimers();
    } while (!InputWaiting());
    // The SysOp's keyboard goes first when both sides have typed.
    if (KeyPressed()) return ReadKey();
    if (InputWaiting()) return com_get();
    return 0;
}

char AskYesNo(std::string_view prompt) {
    // Whatever the caller typed ahead must not answer a question he has not seen yet.
    if (com_carrier()) com_purge_rx();
    SendText(prompt);
    uint8_t c;
    do {
        c = NextTypedChar();
    } while (c != 'N' && c != 'Y' && c != 'n' && c != 'y');
    if (UpperByte(c) == 'N') {
        SendText("No");
        return 'N';
    }
    SendText("Yes");
    return 'Y';
}

std::string ReadPassword(std::string_view prompt) {
    Door().LastActivity = NowSeconds();
    SendText(prompt);
    std::string text;
    for (;;) {
        uint8_t c = UpperByte(NextTypedChar());
        if (c == kCr && text.size() >= kPasswordMin) break;
        if (IsErase(c) && !text.empty()) {
            SendText("\b \b");
            text.pop_back();
        } else if (c >= 32 && c <= 126 && text.size() < kPasswordMax) {
            text.push_back(static_cast<char>(c));
            SendChar(kPasswordEcho);
        }
    }
    NewLine();
    return text;
}

std::string ReadPhone(std::string_view prompt) {
    SendText(prompt);
    std::string digits;
    for (;;) {
        uint8_t c = UpperByte(NextTypedChar());
        if (c == kCr && digits.size() >= kPhoneDigits) break;
        if (IsErase(c) && !digits.empty()) {
            // Behind the third and the sixth digit stands a dash, which goes with the digit.
            if (digits.size() == 3 || digits.size() == 6)
                SendText("\b \b\b \b");
            else
                SendText("\b \b");
            digits.pop_back();
        } else if (c >= '0' && c <= '9' && digits.size() < kPhoneDigits) {
            digits.push_back(static_cast<char>(c));
            SendChar(c);
            if (digits.size() == 3 || digits.size() == 6) SendText("-");
        }
    }
    std::string phone = digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
    NewLine();
    return phone;
}

void HideCursor() {
    SetCursorShape(14, 0);
}

void ShowCursor() {
    SetCursorShape(6, 7);
}
