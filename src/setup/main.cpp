// vrdxcfg: the SysOp's setup program for the door. It takes no parameters.
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host_diagnostic.h"
#include "platform/paths.h"
#include "setup/setup.h"

int main() {
    CaptureStartDirectory();
    AttachLocalScreen();
    const int code = RunProgram([] { RunSetup(); });
    DetachLocalScreen();
    WriteHostDiagnostic("vrdxcfg", code);
    return code;
}
