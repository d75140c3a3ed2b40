// The platform's test hooks: a fixed clock and a delay the test drives, keys a test types, the
// 8259's in-service register, a COM port with the test's own line behind it or with no UART. Only
// tests include this header, and only test programs link its library (verdex_platform_testing); the
// programs reach none of it. The line a test plays the modem with is tests/support/test_line.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/host/line.h"
#include "platform/host/timing.h"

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
