// vrdxcfg: the SysOp's setup program for the door. It takes no parameters; --help and
// --version answer without touching the current directory.
#include "common/program_info.h"
#include "platform/dos/exit.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"
#include "setup/setup.h"

namespace {

// Runs the setup program and turns its outcome into the exit status. RunSetup is called through
// RunProgram, which hands back a code, and the screen is attached just before and detached just
// after it.
constexpr const char* kHelp = R"(Usage: vrdxcfg
  or:  vrdxcfg --help | --version
The full-screen setup program of the Verdex door. It edits VRDX100.DAT in the current
directory (the door's directory) and creates it with the defaults when it is missing.
In the main menu a letter picks a setting or a sub-menu; ESC leaves and writes the record
back. Other arguments are ignored.

Options:
  --help     show this text and exit
  --version  show the version and exit

Exit status:
    0  the record was written back
  other  VRDX100.DAT could not be opened, created, read, written, positioned or closed:
         the DOS error number (5 access denied, ...), else a run-time code 100-107;
         standard error names the file, the operation and the system's reason
)";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the screen is attached, so the text goes to the ordinary output.
    if (AnswerStandardOption(argc, argv, "vrdxcfg", kHelp)) return 0;
    CaptureStartDirectory();
    AttachLocalScreen();
    const int code = RunProgram([] { RunSetup(); });
    DetachLocalScreen();
    // Comes after the detach, so that the message is not written while the setup screen is still
    // up.
    WriteHostDiagnostic("vrdxcfg", code);
    return code;
}
