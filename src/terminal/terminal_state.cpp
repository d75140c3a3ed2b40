// The terminal layer's one reset.
#include "terminal/terminal_state.h"

#include "terminal/ansi.h"
#include "terminal/dialogue.h"

void ResetTerminalState() {
    ResetAnsiState();
    LineCount() = 0;
}
