// vrdxcfg: the SysOp's setup program for the door. It takes no parameters.
#include "platform/dos/exit.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"
#include "setup/setup.h"

int main() {
    CaptureStartDirectory();
    AttachLocalScreen();
    const int code = RunProgram([] { RunSetup(); });
    DetachLocalScreen();
    WriteHostDiagnostic("vrdxcfg", code);
    return code;
}
