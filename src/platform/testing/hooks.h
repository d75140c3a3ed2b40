// The platform's test hooks: one reset of each room's run state, a fixed clock and a delay the
// test drives, keys a test types, the 8259's in-service register, a COM port with the test's own
// line behind it or with no UART, the console's bytes captured, host settings and a termination
// request made up by the test. Only tests include this header, and only test programs link its
// library (verdex_platform_testing); the programs reach none of it. The line a test plays the
// modem with is tests/support/test_line.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/host_config.h"
#include "platform/host/line.h"
#include "platform/host/timing.h"

// The run state of the platform, one reset per room, back to how a run of a program starts
// (a fixture calls them between tests; the programs run once and never need them). What is not
// reset is process-wide: the terminal the local screen draws on and its signal-safe restore, the
// saved standard-input modes, the start directory captured at the first path lookup, the wake-up
// count, the port map and the wiring the rooms hand each other at start-up.
//
// The host: no termination handler or request, the real clock, no delay hook, no poll turn or
// paced output behind.
void ResetHostRunState();
// DOS services: no host settings loaded (the next Host() reads VRDXHOST.CFG), no diagnostic
// note or warning held. (The exit procedures and the exit code are a RunProgram's own: each run
// starts and ends with none.)
void ResetDosRunState();
// The PC: a fresh machine (ResetMachine), the console and video memory as at start
// (ResetConsole), the keyboard scripted and empty, the console's bytes not captured.
void ResetPcRunState();
// All three rooms.
void ResetPlatformRunState();

// The host: as if the signal had arrived.
void RaiseTerminationRequest(int signal);
// The host: forgets the handler and any pending request; the signals get their default action.
void ResetTerminationSignals();

// DOS services: replaces the loaded host settings.
void UseHostConfig(const HostConfig& config);
// DOS services: forgets the note of a failure and the warnings held for the administrator.
void ClearHostDiagnostic();

// The PC: a fresh machine, as after a reset: the mask back to kPicStartMask, vectors empty,
// every COM chip and its line closed.
void ResetMachine();
// The PC: video memory cleared, full-screen window, cursor at 1,1, attribute 0x07, cursor shape
// 6..7.
void ResetConsole();
// The PC: both video buffers to blanks in attribute 0x07, video mode back to 3.
void ResetVideoMemory();
// The PC: while capture is set, the console's byte stream (UTF-8) is appended to it instead of
// going to standard output. nullptr goes back to standard output.
void SetTranscriptCapture(std::string* capture);
// The PC: waits until the chip at port 1..4 has handed every byte its line delivered to the
// interrupt handler and that handler has finished. False on time-out.
bool WaitReceiveDrained(int port, std::chrono::milliseconds timeout);

// The clock: Now() answers this fixed time (its dayOfWeek is worked out from the date) until
// AdvanceClock moves it or UseRealClock ends it.
void SetTestClock(const DosDateTime& when);
// Moves the test clock forward by ms milliseconds (across midnight and month ends).
void AdvanceClock(unsigned ms);
void UseRealClock();
// While set, Delay calls hook(ms) instead of sleeping (for example to advance the test clock,
// or to feed a key at a given moment); a waiting Delay calls hook(1) once a millisecond until
// something happens or its deadline comes. An empty function removes it.
void SetDelayHook(std::function<void(unsigned ms)> hook);

// The keyboard: keys come only from the queue filled below, never from standard input; an
// empty queue is the end of input.
void UseScriptedKeyboard();
// Bytes as a terminal sends them ("\x1b[A", "\x1bOP", "\r"), decoded as from stdin.
void FeedKeyBytes(std::string_view bytes);
// One BIOS key word (kKeyLeft, 0x1E61).
void QueueKey(uint16_t key);
// Drops every queued key and any half-read extended key, and forgets the end of input.
void ClearKeyboard();

// The 8259's in-service register, as a read of its command port gives it.
uint8_t PicInService();

// The COM ports: a chip with the given line at port 1..4 in place of whatever was there (the
// chip starts as the board left it: MCR = DTR | RTS).
void AttachTestLine(int port, std::shared_ptr<LineBackend> line);
// Makes port 1..4 answer as if no UART were fitted (the install check's failure).
void RemoveComChip(int port);
