// The re-login after the callback: whoever answered the modem must give the caller's BBS
// password before the validation goes on.
#pragma once

// Greets the reconnected caller and asks for his password, three tries at most. A right one
// runs ValidateCaller; the third wrong one ends the run with code 8, hanging the caller up
// when ConfigRecord.HangupOnUser says so for a bad password.
void WelcomeBack();
