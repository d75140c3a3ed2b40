// The door's --help text, its exit codes taken from the one table of codes.
#include "door/help_text.h"

#include <cstdio>

#include "run/exit_codes.h"

// The usage part is fixed text, while the exit codes follow in the order of kExitCodeTable, so a
// code added to that table shows up here without a change to this function.
std::string DoorHelpText() {
    std::string text = R"(Usage: verdex BAUD MINUTES USER ANSI PORT
  or:  verdex /M
  or:  verdex --help | --version
The callback verification door of a TAG BBS. The board's batch file starts it for a new
caller with its %1 %2 %3 %6 %7, from the door's directory (VRDX100.DAT, made by vrdxcfg):
  BAUD     %1, the caller's baud rate (the locked rate on a locked port); 0: local console
  MINUTES  %2, the caller's minutes left on line
  USER     %3, the caller's user number in USER.LST
  ANSI     %6, 1 for ANSI on
  PORT     %7, the COM port 1-4; 0: local console
"verdex /M" (any case, any further parameters) prunes the trashcan list; "fonbuild" makes it
anew. Any other number of parameters shows the board's usage text and ends with code 1.
The line behind COMn is set in VRDXHOST.CFG (COMn=/dev/ttyUSB0 or rfc2217://HOST:PORT).

Options:
  --help     show this text and exit
  --version  show the version and exit

Exit status:
)";
    for (const ExitCodeInfo& row : kExitCodeTable) {
        // Five digits, two blanks and the closing zero fill the eight bytes exactly: code 7 gives
        // four blanks, "7" and two blanks. A longer number would be cut by snprintf, not written
        // past the end.
        char number[8];
        std::snprintf(number, sizeof number, "%5d  ", row.code);
        text += number;
        text += row.meaning;
        text += '\n';
    }
    // This sentence does not come from the table; giving either code a row means changing it by
    // hand.
    text += "Codes 10 and 15 are not used.\n";
    return text;
}
