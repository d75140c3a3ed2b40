// The run state below the serial driver in one reset: the platform's three rooms (the test
// hooks' ResetPlatformRunState) and the run's DoorState. The layers above chain their own:
// ResetSerialState (serial/com.h), ResetTerminalState (terminal/terminal_state.h),
// ResetDialState (callback/dial_state.h); setup's only run state is InsertMode (field_edit.h).
#pragma once

#include "platform/testing/hooks.h"
#include "run/door_state.h"

namespace support {

// The platform as a run starts and every DoorState member at its preset (not yet
// PresetDoorState's start-up presets).
inline void ResetRunState() {
    ResetPlatformRunState();
    ResetDoorState();
}

}  // namespace support
