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

uint16_t ComPortInit(int port, uint16_t baud) {
    return OpenPort(port, baud, nullptr);
}

uint16_t ComPortInit() {
    DoorState& door = Door();
    return OpenPort(door.ComPortNumber, door.Baud, &door.ComResult);
}
