// The wake-up shared by every source a poll loop may wait for. The count says whether
// anything happened; the eventfd lets the wait sleep in poll() together with standard input.
#include "platform/host/wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

namespace {

// Made before main, so a signal handler installed at any time finds it.
const int g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
std::atomic<uint64_t> g_wakeCount{0};

}  // namespace

void NotifyWake() {
    g_wakeCount.fetch_add(1, std::memory_order_acq_rel);
    const uint64_t one = 1;
    if (g_wakeFd >= 0) [[maybe_unused]]
        auto n = write(g_wakeFd, &one, sizeof one);
}

uint64_t WakeCount() {
    return g_wakeCount.load(std::memory_order_acquire);
}

int WakeFd() {
    return g_wakeFd;
}

void DrainWake() {
    uint64_t count = 0;
    if (g_wakeFd >= 0) [[maybe_unused]]
        auto n = read(g_wakeFd, &count, sizeof count);
}
