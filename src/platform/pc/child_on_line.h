// Handing the serial line to a child program (an external file-transfer
// protocol): the child gets a pseudo-terminal as standard input and output,
// bytes are relayed between it and the line of a COM port, and the chip's own
// receive handling is paused meanwhile, so no byte is stolen by the driver.
//
// The child is tied to the line: when the carrier drops, the line is gone, the
// caller's time runs out or the program is asked to end (SIGHUP, SIGTERM), its
// pseudo-terminal is hung up (SIGHUP to its process group), and it is killed if
// it has not ended within kChildHangupGraceMs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the relay keeps to and what ends the child early.
struct ChildLineTie {
    // The line's rate: the relay passes no more than one byte a character time (10 bits)
    // each way, and never more than kChildLineWindow bytes ahead of the line.
    uint32_t bitsPerSecond = 9600;
    // When the caller's time is used up, on the NowMilliseconds clock; -1: no limit.
    int64_t timeUpAtMs = -1;
};

// How the child's run ended.
enum class ChildLineEnd {
    Exited,       // on its own (or it could not start)
    CarrierLost,  // the carrier dropped during the run
    LineGone,     // the line itself went away (connection closed, device vanished)
    TimeUp,       // the caller's time ran out
    Signalled,    // the program got SIGHUP or SIGTERM
};

// Bytes the relay may have on the line ahead of it: the driver's transmit ring.
constexpr int kChildLineWindow = 16;
// How long a hung-up child has to end before it is killed.
constexpr int kChildHangupGraceMs = 5000;

// Runs program (looked up on PATH when it has no '/') with args, no shell
// involved, relaying its standard input/output to the line of COM port 1..4.
// Returns its exit status; a child killed by a signal counts as 128 + signal,
// one that cannot be started as 127. What the child writes to standard error is
// written through the console meanwhile, each of its lines on a row of its own.
int RunChildOnComLine(int port, const std::string& program, const std::vector<std::string>& args,
                      const ChildLineTie& tie = {});

// Whether the latest RunChildOnComLine got its program running: false when the pseudo-
// terminal, the fork or the program's start failed (its 127 is then no exit status).
bool LastChildStarted();
// Why the latest RunChildOnComLine ended.
ChildLineEnd LastChildEnd();
