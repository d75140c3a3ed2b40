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
