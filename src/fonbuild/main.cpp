// fonbuild: rebuilds the trashcan phone list from TAG's user file. Takes no arguments.
#include "fonbuild/list_builder.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host_diagnostic.h"

int main() {
    AttachLocalScreen();
    const int code = RunProgram([] { RunListBuilder(); });
    DetachLocalScreen();
    WriteHostDiagnostic("fonbuild", code);
    return code;
}
