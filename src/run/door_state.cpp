// The door's per-run globals and the presets every run starts from.
#include "run/door_state.h"

#include "platform/dos/paths.h"

namespace {

DoorState FreshState() {
    DoorState state;
    state.SysOpName.assign("SysOp");
    return state;
}

}  // namespace

DoorState& Door() {
    static DoorState state = FreshState();
    return state;
}

void ResetDoorState() {
    Door() = FreshState();
}

void PresetDoorState() {
    DoorState& door = Door();
    door.Status.BbsName.assign("The wonderful world of TAG ! ! !");
    door.Status.BbsVersion.assign("");
    door.Caller.RealName.assign("Verdex User ");
    // Until the configuration is loaded the activity log goes to the error log's file. When
    // the full name does not fit the record's field, the bare name finds the same file, as
    // the start directory is the current directory.
    std::string errorLog = JoinPath(door.StartDirectory, kErrorLogName);
    if (errorLog.size() > sizeof(door.Config.LogFile.chars)) errorLog = std::string(kErrorLogName);
    door.Config.LogFile.assign(errorLog);
    EmptyLogBuffer();
}

uint16_t TakePendingIoError() {
    uint16_t error = Door().PendingIoError;
    Door().PendingIoError = 0;
    return error;
}
