// The codes a door run ends with. Each one tells the board's batch file why the run ended,
// and each has one fixed report in the exit handler.
#pragma once

enum ExitCode : int {
    kExitNormal = 0,             // normal end; also a busy node, a pre-validated caller, /M
    kExitBadParameters = 1,      // not exactly five command-line parameters
    kExitConfigMissing = 2,      // VRDX100.DAT missing or cannot be opened
    kExitStatusFile = 3,         // STATUS.DAT missing or unreadable
    kExitUserFile = 4,           // USER.LST cannot be opened, positioned or read to find a user
    kExitValidateFile = 5,       // VALIDATE.DAT cannot be opened
    kExitTranslationList = 6,    // VRDXFON.LST cannot be opened
    kExitBadNumber = 7,          // the confirmed number is on the bad-number list
    kExitBadPassword = 8,        // the called-back caller failed the password re-login
    kExitUserUpdate = 9,         // USER.LST cannot be opened to update the caller
    kExitInactivity = 11,        // inactivity timer or time left expired
    kExitCarrierLost = 12,       // carrier lost
    kExitAlreadyValidated = 13,  // caller already validated
    kExitNoValidationKey = 14,   // no VALIDATE.DAT record for the chosen key
    kExitDialAttempts = 16,      // dial attempts used up without a re-login
    kExitUserDeclined = 17,      // caller answered "No" to continue
    kExitSysOpAbort = 18,        // SysOp pressed ESC while dialing
    kExitShortMessages = 19,     // SHORTMSG.DAT cannot be accessed
    kExitNuisance = 20,          // the number is a nuisance number
    kExitUserAborts = 21,        // caller reached the user-abort limit
    kExitInvalidPort = 22,       // com_install: invalid port number
    kExitNoHardware = 23,        // com_install: no UART at the port
    kExitComError = 24,          // com_install failed otherwise
    kExitLocalConsole = 25,      // local console: baud or port parameter 0
    kExitHangupFailed = 26,      // the modem did not hang up with the hang-up string
};
