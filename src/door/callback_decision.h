// What happens to the confirmed number: refused, validated at once, stopped as a nuisance,
// called back, or turned away as used up or long distance.
#pragma once

// True when the "Hangup on User" setting marks a long-distance caller who is called back for
// hang-up at the end of the run ("LD Only" and "Bad PW or LD").
bool HangupMarksLongDistance(unsigned hangupOnUser);

// Runs the screening checks in their fixed order and takes the way they decide. Returns when
// the run is over (the caller then ends with code 0), or ends the run with a code itself.
void DecideCallback();
