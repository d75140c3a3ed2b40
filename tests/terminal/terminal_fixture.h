// What the dialogue's in-process tests and those above them share: a run with a test line at
// COM1 (support/line_fixture.h) and the dialogue's own state fresh, and a caller on that line.
#pragma once

#include "run/door_state.h"
#include "support/line_fixture.h"
#include "terminal/ansi.h"
#include "terminal/dialogue.h"
#include "terminal/terminal_state.h"
#include "terminal/timers.h"

namespace terminaltest {

using namespace support;

// A run with a test line at COM1 and the terminal layer's state fresh.
class TerminalTest : public LineTest {
protected:
    void SetUp() override {
        LineTest::SetUp();
        ResetTerminalState();
    }
};

// A caller on line as the status bars and the dialing screen show him: Martin Keller of
// Atlanta at 404-555-1212, 2400 baud, 60 minutes, a three-minute inactivity limit.
class CallerOnLineTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        OpenLine();
        DoorState& door = Door();
        door.Caller.RealName.assign("MARTIN KELLER");
        door.Caller.Location.assign("ATLANTA, GA");
        door.Caller.SL = 10;
        door.Caller.DSL = 12;
        door.UserNumber = 2;
        door.Phone.assign("404-555-1212");
        door.Baud = 2400;
        door.Config.TimeoutMinutes = 3;
        door.Config.DialAttempts = 3;
        door.TimeoutSeconds = 180;
        door.MinutesAllowed = 60;
        door.StartTime = door.LastActivity = NowSeconds();
    }
};

}  // namespace terminaltest
