// Inside the platform layer only: what a waiting program is woken by. Whatever a poll loop
// could be waiting for (a byte or modem-line change the interrupt handler has taken, a key
// queued, a signal, a resized terminal) rings one eventfd, so a wait can sleep in the kernel
// until it rings or the loop's next deadline comes, instead of waking every millisecond.
#pragma once

#include <cstdint>

// Something a waiting loop may want has happened. Safe in a signal handler.
void NotifyWake();
// How often NotifyWake has been called: a wait that saw this count before its loop polled
// sleeps only while it stays the same.
uint64_t WakeCount();
// The eventfd NotifyWake rings (readable once rung); the wait drains it.
int WakeFd();
void DrainWake();

// KeyPressed reports what it found, as NoteInputPoll (timing.h) does for the COM driver;
// a loop that polled the keyboard also has standard input watched while it waits.
void NoteKeyboardPoll(bool found);

// Inside the platform: the descriptor a waiting loop's keyboard poll would read (standard
// input while keys come from it and it has not ended), or -1.
int KeyboardWaitFd();
