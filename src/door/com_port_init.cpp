// The start-up step that takes over the caller's COM port. A port that cannot be had ends the
// run here, after the local message that says why.
#include "door/com_port_init.h"

#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/host_config.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/pc/console.h"
#include "platform/pc/uart.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"

namespace {

// The host's side of a port without a line: which device or address stands behind it, why it
// did not open, and which setting named it.
void NoteLineFailure(int port) {
    const std::string reason = ComLineOpenError(port);
    NoteHostFailure(kExitNoHardware, "COM" + IntToText(port) + " " + Host().ComDevice(port),
                    reason.empty() ? "no line behind the port" : reason,
                    Host().ComDeviceOrigin(port));
}

// The port's line left at the built-in default: nothing in VRDXHOST.CFG set it (no COMn line,
// or a malformed one). Said on standard error before the door waits on a line where there
// may be nobody.
void WarnOfDefaultLine(int port) {
    const HostConfig& host = Host();
    if (port < 1 || port > 4 || !ComDeviceIsDefault(port)) return;
    const std::string key = "COM" + IntToText(port);
    HostWarning(key + " has no line set in " + std::string(kHostConfigName) +
                "; using the default " + host.ComDevice(port) + " (" + key + "=DEVICE or " + key +
                "=rfc2217://HOST:PORT in " + std::string(kHostConfigName) + " sets it)");
}

uint16_t OpenPort(int port, uint16_t baud, uint16_t* resultSeen) {
    const uint16_t result = com_install(static_cast<uint16_t>(port));
    if (resultSeen) *resultSeen = result;
    switch (result) {
        case kComInstalled:
            com_set_baud(baud);
            com_set_format(0, 1);
            return result;
        case kComInvalidPort:
            ConsoleWriteLine("Invalid port number: " + IntToText(port));
            NoteHostFailure(kExitInvalidPort, "COM" + IntToText(port),
                            "no such port, only COM1 to COM4 exist",
                            "the port parameter on the command line");
            Halt(kExitInvalidPort);
        case kComNoUart:
            ConsoleWriteLine("No hardware for port " + IntToText(port));
            NoteLineFailure(port);
            Halt(kExitNoHardware);
        case kComAlreadyInstalled:
            ConsoleWriteLine("Driver already installed");
            return result;
        default:
            ConsoleWriteLine("Unexpected com_install error " + IntToText(result));
            Halt(kExitComError);
    }
}

}  // namespace

bool ComDeviceIsDefault(int port) {
    return Host().ComDeviceOrigin(port).rfind("the default", 0) == 0;
}

std::string ComLineText(int port) {
    const std::string origin = Host().ComDeviceOrigin(port);
    std::string from = "default";
    if (origin.rfind("set in ", 0) == 0)
        from = origin.substr(7);
    else if (!ComDeviceIsDefault(port))
        from = origin;
    return "COM" + IntToText(port) + " on " + Host().ComDevice(port) + " (" + from + ")";
}

uint16_t ComPortInit(int port, uint16_t baud) {
    return OpenPort(port, baud, nullptr);
}

uint16_t ComPortInit() {
    DoorState& door = Door();
    WarnOfDefaultLine(door.ComPortNumber);
    const uint16_t result = OpenPort(door.ComPortNumber, door.Baud, &door.ComResult);
    // The local screen shows which line the run is on.
    if (result == kComInstalled) ConsoleWriteLine(ComLineText(door.ComPortNumber));
    return result;
}
