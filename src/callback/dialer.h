// The callback dialer: the door hangs the caller up, dials his number back through the
// modem until somebody answers, the SysOp aborts or the attempts run out, and hands a
// reconnected caller to the re-login. The state it works on is DialState (dial_state.h),
// which the SysOp keys of the dialing screen change as well.
#pragma once

#include <cstdint>

#include "callback/dial_state.h"

// Hangs up, then dials DoorState.Phone until a connection or carrier (then WelcomeBack runs
// and DialBack returns), an ESC (code 18) or the last attempt (code 16).
void DialBack();

// Where the dialer goes on after judging a reply.
enum class ReplyJump : uint8_t {
    Continue,  // on to the carrier test and the attempt charge
    Recycle,   // back to the recycle point: a new cycle, no attempt charged
    EndCheck,  // straight to the end check
    Listen,    // keep listening, the time-out restarted
};

// The trouble rule for a reply that shows the modem was not ready; true when it charged an
// attempt (every eleventh trouble reply) rather than giving one back.
bool TroubleRule(DialState& dial);

// Acts on DialState.ResultText by the numeric and word reply tables: sets Connected,
// ReplyCode and the trouble count, waits out a connection's 3 s, and says where to go next.
ReplyJump JudgeReply(DialState& dial);

// Installs DialBack as the dialer of the dialing screen.
void UseCallbackDialer();
