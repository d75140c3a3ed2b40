// The PC the door was written for, as far as the serial driver sees it: the
// I/O port space, the processor's interrupt flag, the master 8259 interrupt
// controller and the interrupt vector table.
//
// The interrupt flag is one lock. The foreground takes it with
// DisableInterrupts where the driver masks interrupts; an interrupt handler is
// called on the interrupt thread while that thread holds it. Like the flag it
// is not counted: a second DisableInterrupts by the holder changes nothing and
// one EnableInterrupts releases it.
#pragma once

#include <cstdint>

// Reads one byte from an I/O port. A port with nothing behind it reads 0xFF.
uint8_t port_in(uint16_t port);
// Writes one byte to an I/O port. Writes to an empty port are lost.
void port_out(uint16_t port, uint8_t value);

// Clears the interrupt flag: takes the interrupt lock (no-op when held already).
void DisableInterrupts();
// Sets the interrupt flag: releases the interrupt lock if this thread holds it.
void EnableInterrupts();
// True when the calling thread holds the interrupt lock.
bool InterruptsDisabledHere();

// An interrupt service routine: called on the interrupt thread with the
// interrupt lock held; it ends the interrupt by writing 0x20 to port 0x20.
using InterruptHandler = void (*)();
// The handler at a vector (nullptr when none is installed).
InterruptHandler GetIntVec(uint8_t vector);
// Installs a handler at a vector.
void SetIntVec(uint8_t vector, InterruptHandler handler);

// The master 8259's ports and the vector of its IRQ 0.
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kPicEndOfInterrupt = 0x20;
constexpr uint8_t kPicVectorBase = 0x08;
// The mask the machine starts with: timer, keyboard and cascade open, the
// serial IRQs 3 and 4 and IRQs 5 and 7 masked.
constexpr uint8_t kPicStartMask = 0xB8;

// A device decoding a range of I/O ports.
class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

// Puts a device behind ports [first, first+count); nullptr empties them.
void MapIoPorts(uint16_t first, uint16_t count, IoDevice* device);

// A device's interrupt request line (level): the 8259 delivers the IRQ to its
// vector's handler while the line is high, the mask bit clear and no interrupt
// of the same or higher priority is in service. Lines of one IRQ are or-ed.
void SetIrqLine(int irq, int source, bool high);

// Inside the platform: the COM chips sit above the port space (uart.cpp) and hand in how to
// make the chip for a port address nothing answers yet (false: no COM port there) and how to
// close every chip and its line.
struct ComChipMaker {
    bool (*ensure)(uint16_t port) = nullptr;
    void (*closeAll)() = nullptr;
};
void SetComChipMaker(const ComChipMaker& maker);
