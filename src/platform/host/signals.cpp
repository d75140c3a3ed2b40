// SIGHUP and SIGTERM as requests. The signal handler itself only stores the signal number:
// nothing else is safe there. The main thread's next wait picks it up.
#include "platform/host/signals.h"

#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/host/wake.h"

namespace {

std::atomic<int> g_pending{0};
std::atomic<bool> g_delivered{false};
void (*g_onRequest)(int) = nullptr;
std::thread::id g_actingThread;

void OnSignal(int signal) {
    g_pending.store(signal);
    NotifyWake();
}

void SetAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void CatchTerminationSignals(void (*onRequest)(int signal)) {
    g_onRequest = onRequest;
    g_actingThread = std::this_thread::get_id();
    SetAction(OnSignal);
}

void PollTerminationSignal() {
    const int signal = g_pending.load(std::memory_order_relaxed);
    if (signal == 0 || g_onRequest == nullptr) return;
    if (std::this_thread::get_id() != g_actingThread) return;
    if (g_delivered.exchange(true)) return;
    g_onRequest(signal);
}

bool TerminationSignalled() {
    return g_pending.load() != 0;
}

// A test hook (platform/testing/hooks.h).
void RaiseTerminationRequest(int signal) {
    g_pending.store(signal);
    NotifyWake();
}

// A test hook (platform/testing/hooks.h).
void ResetTerminationSignals() {
    SetAction(SIG_DFL);
    g_onRequest = nullptr;
    g_pending.store(0);
    g_delivered.store(false);
}
