// fonbuild: rebuilds the trashcan phone list from TAG's user file. It takes no arguments;
// --help and --version answer without touching the door's directory.
#include "common/program_info.h"
#include "fonbuild/list_builder.h"
#include "platform/dos/exit.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/pc/console.h"

namespace {

constexpr const char* kHelp = R"(Usage: fonbuild
  or:  fonbuild --help | --version
Writes the trashcan phone list of the Verdex door (VRDXTRSH.FON, or the name set in
VRDX100.DAT) anew from the board's USER.LST: the data number, and the voice number when
set, of every validated user. Run it from the door's directory. An existing list is only
replaced after the SysOp types YES in capitals; any other answer keeps it and
says so. Other arguments are ignored. The new list is
built beside the old one and takes its place once it is whole.

Options:
  --help     show this text and exit
  --version  show the version and exit

Exit status:
    0  the list was written, or the SysOp kept the old one
    2  VRDX100.DAT missing or cannot be opened
    3  STATUS.DAT missing or unreadable
    4  USER.LST cannot be opened or read
  100-107  a run-time error: a read, write, open, seek, close, rename, delete or create
           failed (standard error names the file and the system's reason)
)";

}  // namespace

int main(int argc, char** argv) {
    if (AnswerStandardOption(argc, argv, "fonbuild", kHelp)) return 0;
    AttachLocalScreen();
    const int code = RunProgram([] { RunListBuilder(); });
    DetachLocalScreen();
    WriteHostDiagnostic("fonbuild", code);
    return code;
}
