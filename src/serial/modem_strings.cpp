// The modem string language and the hang-up before the callback.
//
// A string mixes Hayes commands with pauses and DTR switching, so one setting
// can drop the line by DTR and talk to the modem as well. Nothing is read from
// the modem while a string plays; the dialer purges and listens afterwards.
#include "serial/modem_strings.h"

#include <string>

#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"

namespace {

constexpr char kCr = 13;
constexpr uint8_t kRed = 4;
constexpr int kActivityRow = 8;   // "Current Activity" line of the dialing screen
constexpr int kFeedbackRow = 13;  // "Modem Feedback" line
constexpr int kLineColumn = 8;
constexpr int kLineWidth = 65;

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

void BlankStatusLine(int row) {
    GotoXY(kLineColumn, row);
    ConsoleWrite(std::string(kLineWidth, ' '));
    GotoXY(kLineColumn, row);
}

}  // namespace

uint8_t& HangupCounter() {
    static uint8_t counter = 0;
    return counter;
}

void SendModemString(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = Upper(s[i]);
        switch (c) {
            case '~':
                Delay(500);
                break;
            case '`':
                Delay(100);
                break;
            case ',':
                Delay(50);
                break;
            case '|':
                com_put(kCr);
                break;
            case '^': {
                if (i + 1 >= s.size()) break;  // a caret at the end means nothing
                const char next = Upper(s[++i]);
                if (next == '+') {
                    com_dtr_on();
                } else if (next == '-') {
                    com_dtr_off();
                } else if (next == 'M') {
                    com_put(kCr);
                }
                break;
            }
            default:
                com_put(static_cast<uint8_t>(c));
                break;
        }
    }
}

void InternalHangup() {
    SetTextAttr(uint8_t((TextAttr() & 0x8F) | (kRed << 4)));
    BlankStatusLine(kActivityRow);
    ConsoleWrite("External hangup failed, switching to internal hangup routines... ");
    com_purge_rx();
    Delay(50);
    com_purge_tx();
    Delay(50);
    com_dtr_off();
    Delay(1000);
    GotoXY(kLineColumn, kActivityRow);
    ConsoleWrite(std::string(kLineWidth, ' '));
}

void HangupSequence() {
    const ConfigRecord& config = Door().Config;
    const std::string hangup = config.HangupString.str();
    uint8_t& counter = HangupCounter();
    // The string goes out at least once, whatever the attempt limit says.
    do {
        SendModemString(hangup);
        BlankStatusLine(kFeedbackRow);
        ConsoleWrite("Modem Result = " + hangup);
        if (com_carrier()) InternalHangup();
        ++counter;
    } while (com_carrier() && counter < config.HangupAttempts);
    if (com_carrier()) Halt(kExitHangupFailed);
}
