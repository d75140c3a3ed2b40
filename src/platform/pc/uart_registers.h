// The 8250/16450's registers: their offsets from the port's base address and the bits in
// them. The chip model and the driver both speak through these, so the two can never
// disagree about which bit is which.
#pragma once

#include <cstdint>

namespace uart8250 {

// Offsets from the base address. With DLAB set in LCR, offsets 0 and 1 are the divisor's
// low and high byte instead of RBR/THR and IER.
constexpr uint16_t kRbr = 0;  // receive buffer (read)
constexpr uint16_t kThr = 0;  // transmit holding register (write)
constexpr uint16_t kDll = 0;  // divisor latch, low byte (DLAB)
constexpr uint16_t kIer = 1;
constexpr uint16_t kDlm = 1;  // divisor latch, high byte (DLAB)
constexpr uint16_t kIir = 2;
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;
constexpr uint16_t kScratch = 7;
constexpr uint16_t kRegisterCount = 8;

// IER: the four interrupt enables.
constexpr uint8_t kIerReceive = 0x01;
constexpr uint8_t kIerTransmit = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerAll = 0x0F;

// IIR: bit 0 set means nothing is pending; otherwise bits 1-2 are the identity.
constexpr uint8_t kIirNonePending = 0x01;
constexpr uint8_t kIirIdentity = 0x06;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirTransmit = 0x02;
constexpr uint8_t kIirReceive = 0x04;
constexpr uint8_t kIirLineStatus = 0x06;

// LCR: word length 5 + (bits 0-1), stop bits, parity, break, divisor latch access.
constexpr uint8_t kLcrWordLength = 0x03;
constexpr uint8_t kLcrWord7 = 0x02;
constexpr uint8_t kLcrWord8 = 0x03;
constexpr uint8_t kLcrTwoStopBits = 0x04;
constexpr uint8_t kLcrParityEnable = 0x08;
constexpr uint8_t kLcrEvenParity = 0x10;
constexpr uint8_t kLcrStickParity = 0x20;
constexpr uint8_t kLcrBreak = 0x40;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kLcr8N1 = kLcrWord8;

// MCR: the outputs. OUT2 gates the chip's interrupt line to the 8259 on a PC.
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut1 = 0x04;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrLoop = 0x10;
constexpr uint8_t kMcrAll = 0x1F;

// LSR.
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;  // a received byte was lost
constexpr uint8_t kLsrErrors = 0x1E;   // overrun, parity, framing, break
constexpr uint8_t kLsrThre = 0x20;     // transmit holding register empty
constexpr uint8_t kLsrTemt = 0x40;     // holding and shift register both empty

// MSR: the four deltas below, the line states above.
constexpr uint8_t kMsrDeltaCts = 0x01;
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrTrailingRi = 0x04;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrDeltas = 0x0F;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrRi = 0x40;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kMsrLines = 0xF0;

}  // namespace uart8250
