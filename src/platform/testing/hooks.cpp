// The test hooks, on the platform's own stand-ins: the stood-in time of timing.h, the keys
// the process hands in (keyboard.h), the chips placed or left out (uart.h), and each room's
// resets chained into one. The hooks that reach a room's private state directly are defined
// beside that state (signals.cpp, host_config.cpp, host_diagnostic.cpp, pc.cpp, video.cpp,
// renderer.cpp, uart.cpp).
#include "platform/testing/hooks.h"

#include <utility>

#include "platform/dos/host_config.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart.h"

void ResetHostRunState() {
    ResetTerminationSignals();
    SetDelayHook({});
    UseRealClock();
}

void ResetDosRunState() {
    ForgetHostConfig();
    ClearHostDiagnostic();
}

void ResetPcRunState() {
    ResetMachine();
    ResetConsole();
    UseScriptedKeyboard();
    ClearKeyboard();
    SetTranscriptCapture(nullptr);
}

void ResetPlatformRunState() {
    ResetHostRunState();
    ResetDosRunState();
    ResetPcRunState();
}

void ResetConsole() {
    ResetVideoMemory();
    ForgetConsoleState();
}

void SetTestClock(const DosDateTime& when) {
    StoodInTime().clockMs = CivilMilliseconds(when);
    ForgetPacedOutput();
}

void AdvanceClock(unsigned ms) {
    if (auto& clock = StoodInTime().clockMs) *clock += ms;
}

void UseRealClock() {
    StoodInTime().clockMs.reset();
}

void SetDelayHook(std::function<void(unsigned ms)> hook) {
    StoodInTime().delay = std::move(hook);
    // A test that sets its clock begins with no poll loop behind it.
    ForgetPollTurns();
    ForgetPacedOutput();
}

void UseScriptedKeyboard() {
    KeysFromProcessOnly();
}

void FeedKeyBytes(std::string_view bytes) {
    HandInKeyBytes(bytes);
}

void QueueKey(uint16_t key) {
    HandInKey(key);
}

void ClearKeyboard() {
    ForgetKeys();
}

uint8_t PicInService() {
    return port_in(kPicCommandPort);
}

void AttachTestLine(int port, std::shared_ptr<LineBackend> line) {
    PlaceComChip(port, std::move(line));
}

void RemoveComChip(int port) {
    EmptyComPort(port);
}
