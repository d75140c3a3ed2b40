// The setup utility as a whole: VRDX100.DAT of the current directory opened (or created with
// the defaults), the main menu, and the record written back when the SysOp leaves with ESC.
#pragma once

#include <string_view>

// Runs the utility to its end. A file that cannot be opened, read as one whole record or
// written ends the run through the run-time error path with the error number as the code.
void RunSetup();

// Shows a run-time I/O error on the screen: its number, the operation and the file.
void ReportSetupError(int code, std::string_view operation, std::string_view file);
