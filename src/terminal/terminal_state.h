// The terminal layer's run state: the ANSI parser of the local screen (ansi.h) and the
// dialogue's line count for the paging pause (dialogue.h), with one reset. The status bars keep
// only a cache of the rows last built, keyed by what they show, so it needs none.
#pragma once

// Back to the state at program start (tests): the parser idle, no line counted.
void ResetTerminalState();
