// The dialer's state, one per run; the SysOp keys on the dialing screen change it too.
#pragma once

#include <cstdint>
#include <string>

struct DialState {
    uint8_t Attempt = 0;          // current attempt, 1 when dialing starts
    bool AbortRequest = false;    // ESC: stop at the dialer's next check
    bool RecycleRequest = false;  // F1: start the next cycle without charging an attempt
    bool Connected = false;       // the latest reply meant a connection
    uint8_t TroubleCount = 0;     // replies showing the modem was not ready
    uint16_t TimeoutCount = 0;    // listening polls, two per poll
    std::string ResultText;       // printable characters of the latest reply (<= 255)
    uint8_t ReplyCode = 0;        // ResultText read as a decimal number
    bool ReplyCodeError = false;  // ResultText was not one decimal number
    // Set when an attempt is charged past 255: the count cannot go higher, and dialing must end.
    bool AttemptsExhausted = false;
    // Attempts the trouble rule itself has charged in this dialing run. A reply that jumps back
    // to the recycle point never gives one of these back: otherwise a modem that answers
    // "NO DIALTONE" for ever would have its every eleventh charge taken back by the next reply,
    // and the door would dial until somebody pressed ESC.
    uint8_t TroubleCharges = 0;
    // Replies of this dialing run that send the dialer back to the recycle point without the
    // trouble rule (numeric 4): every eleventh is charged, so no reply keeps the dialer going.
    uint8_t FreeRecycles = 0;
    // The line was lost during this dialing run (the port server went away); once it is back, a
    // carrier on it is the callee's connection, whose CONNECT went with the outage.
    bool LineOutage = false;
};

// The run's one dialer state.
DialState& Dial();
// Back to the state at program start (tests).
void ResetDialState();
