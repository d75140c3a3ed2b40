// The host's hang-up and termination signals (SIGHUP, SIGTERM). A program that catches them
// is not killed: the signal only marks a request, and the next wait of the main thread acts on
// it, so the program ends through its own exit procedures with the code it chooses.
#pragma once

// Catches SIGHUP and SIGTERM from now on. The calling thread becomes the one that acts on
// them: PollTerminationSignal there calls onRequest (once) after a signal has arrived.
void CatchTerminationSignals(void (*onRequest)(int signal));

// Called by every wait: runs the handler on the catching thread once a signal is pending.
// Costs one atomic load when none is.
void PollTerminationSignal();

// True once a caught signal has arrived (it stays true).
bool TerminationSignalled();
