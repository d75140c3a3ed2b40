// The PC's I/O port space, interrupt flag, master 8259 and vector table.
//
// Lock order, outermost first: the interrupt lock, the port map, a chip's own
// lock, the 8259's lock. The interrupt thread never asks for the interrupt
// lock while it holds the 8259's, so a foreground that masks interrupts and
// then writes the mask register cannot deadlock with it.
#include "platform/pc/pc.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/host/wake.h"

namespace {

ComChipMaker g_comChips;

bool EnsureComChip(uint16_t port) {
    return g_comChips.ensure && g_comChips.ensure(port);
}

void CloseAllComChips() {
    if (g_comChips.closeAll) g_comChips.closeAll();
}

// The interrupt flag. Not counted, like the processor's: the holder taking it
// again changes nothing.
std::mutex g_interruptLock;
std::atomic<std::thread::id> g_interruptOwner{};

std::shared_mutex g_portMapLock;
std::array<IoDevice*, 0x10000> g_portMap{};

class Pic {
public:
    uint8_t Mask() {
        std::lock_guard lock(mutex_);
        return mask_;
    }
    void SetMask(uint8_t mask) {
        std::lock_guard lock(mutex_);
        mask_ = mask;
        wake_.notify_all();
    }
    uint8_t InService() {
        std::lock_guard lock(mutex_);
        return inService_;
    }
    void Command(uint8_t value) {
        std::lock_guard lock(mutex_);
        // A non-specific end of interrupt ends the highest-priority one in service.
        if ((value & 0xE0) == kPicEndOfInterrupt) {
            for (int irq = 0; irq < 8; ++irq) {
                if (inService_ & (1u << irq)) {
                    inService_ &= ~(1u << irq);
                    break;
                }
            }
            wake_.notify_all();
        }
    }
    void SetLine(int irq, int source, bool high) {
        if (irq < 0 || irq > 7 || source < 0 || source > 31) return;
        std::lock_guard lock(mutex_);
        const uint32_t bit = 1u << source;
        const uint32_t before = lines_[irq];
        lines_[irq] = high ? (before | bit) : (before & ~bit);
        if (lines_[irq] != before) wake_.notify_all();
    }
    InterruptHandler Vector(uint8_t vector) {
        std::lock_guard lock(mutex_);
        return vectors_[vector];
    }
    void SetVector(uint8_t vector, InterruptHandler handler) {
        std::lock_guard lock(mutex_);
        vectors_[vector] = handler;
        wake_.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        mask_ = kPicStartMask;
        inService_ = 0;
        vectors_.fill(nullptr);
        wake_.notify_all();
    }

    // The interrupt thread: waits for a deliverable IRQ and runs its handler
    // with the interrupt lock held.
    void Run() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return Deliverable() >= 0; });
            }
            g_interruptLock.lock();
            g_interruptOwner.store(std::this_thread::get_id());
            InterruptHandler handler = nullptr;
            {
                std::lock_guard lock(mutex_);
                const int irq = Deliverable();
                if (irq >= 0) {
                    inService_ |= 1u << irq;
                    handler = vectors_[kPicVectorBase + irq];
                }
            }
            if (handler) handler();
            // What the handler took (a byte, a modem-line change) is in the driver's state
            // now: a waiting foreground may look. Rung before the flag is given back, so a
            // foreground that has taken the flag after the handler sees the ring too.
            if (handler) NotifyWake();
            // A handler that set the flag itself has released the lock already.
            EnableInterrupts();
        }
    }

private:
    // The IRQ the controller would raise now, or -1. An IRQ whose vector is
    // empty is held back rather than answered, so nothing spins on it.
    int Deliverable() const {
        for (int irq = 0; irq < 8; ++irq) {
            const uint8_t bit = 1u << irq;
            if (inService_ & bit) return -1;  // it and everything below it wait
            if (lines_[irq] && !(mask_ & bit) && vectors_[kPicVectorBase + irq]) return irq;
        }
        return -1;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    uint8_t mask_ = kPicStartMask;
    uint8_t inService_ = 0;
    std::array<uint32_t, 8> lines_{};
    std::array<InterruptHandler, 256> vectors_{};
};

Pic& ThePic() {
    static Pic* pic = [] {
        auto* p = new Pic;  // lives as long as the process, like its thread
        std::thread([p] { p->Run(); }).detach();
        return p;
    }();
    return *pic;
}

}  // namespace

uint8_t port_in(uint16_t port) {
    if (port == kPicMaskPort) return ThePic().Mask();
    if (port == kPicCommandPort) return ThePic().InService();
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::shared_lock lock(g_portMapLock);
            if (IoDevice* device = g_portMap[port]) return device->In(port);
        }
        if (attempt == 0 && !EnsureComChip(port)) break;
    }
    return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
    if (port == kPicMaskPort) return ThePic().SetMask(value);
    if (port == kPicCommandPort) return ThePic().Command(value);
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::shared_lock lock(g_portMapLock);
            if (IoDevice* device = g_portMap[port]) return device->Out(port, value);
        }
        if (attempt == 0 && !EnsureComChip(port)) break;
    }
}

void DisableInterrupts() {
    if (g_interruptOwner.load() == std::this_thread::get_id()) return;
    g_interruptLock.lock();
    g_interruptOwner.store(std::this_thread::get_id());
}

void EnableInterrupts() {
    if (g_interruptOwner.load() != std::this_thread::get_id()) return;
    g_interruptOwner.store(std::thread::id{});
    g_interruptLock.unlock();
}

bool InterruptsDisabledHere() {
    return g_interruptOwner.load() == std::this_thread::get_id();
}

InterruptHandler GetIntVec(uint8_t vector) {
    return ThePic().Vector(vector);
}

void SetIntVec(uint8_t vector, InterruptHandler handler) {
    ThePic().SetVector(vector, handler);
}

void MapIoPorts(uint16_t first, uint16_t count, IoDevice* device) {
    std::unique_lock lock(g_portMapLock);
    for (uint32_t p = first; p < uint32_t(first) + count && p < g_portMap.size(); ++p) {
        g_portMap[p] = device;
    }
}

void SetIrqLine(int irq, int source, bool high) {
    ThePic().SetLine(irq, source, high);
}

// A test hook (platform/testing/hooks.h).
void ResetMachine() {
    CloseAllComChips();
    // Any handler still running finishes before the vectors go.
    DisableInterrupts();
    ThePic().Reset();
    EnableInterrupts();
}

void SetComChipMaker(const ComChipMaker& maker) {
    g_comChips = maker;
}
