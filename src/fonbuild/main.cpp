// fonbuild: rebuilds the trashcan phone list from TAG's user file. Takes no arguments.
#include "fonbuild/list_builder.h"
#include "platform/dos/exit.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/pc/console.h"

int main() {
    AttachLocalScreen();
    const int code = RunProgram([] { RunListBuilder(); });
    DetachLocalScreen();
    WriteHostDiagnostic("fonbuild", code);
    return code;
}
