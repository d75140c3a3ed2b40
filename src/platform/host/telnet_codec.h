// Telnet framing, the one codec of every Telnet stream in the system: the door's RFC 2217
// line (the client side) and the simulated modem (its server side and the caller port for a
// person). It splits an incoming stream into data, option commands and subnegotiations across
// reads of any size, and builds the outgoing forms with every IAC doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptBinary = 0;
constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSuppressGoAhead = 3;
constexpr uint8_t kOptComPort = 44;

// COM-PORT-OPTION commands as the client sends them; the server answers with
// the same code plus kServerOffset.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kNotifyLineState = 6;
constexpr uint8_t kNotifyModemState = 7;
constexpr uint8_t kFlowControlSuspend = 8;
constexpr uint8_t kFlowControlResume = 9;
constexpr uint8_t kSetLineStateMask = 10;
constexpr uint8_t kSetModemStateMask = 11;
constexpr uint8_t kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;

// SET-CONTROL values: the queries and the modem's control lines.
constexpr uint8_t kControlFlowQuery = 0;
constexpr uint8_t kControlDtrQuery = 7;
constexpr uint8_t kControlDtrOn = 8;
constexpr uint8_t kControlDtrOff = 9;
constexpr uint8_t kControlRtsQuery = 10;
constexpr uint8_t kControlRtsOn = 11;
constexpr uint8_t kControlRtsOff = 12;

// SET-PARITY values.
constexpr uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                  kParitySpace = 5;

// Modem-state bits of NOTIFY-MODEMSTATE, with the change bits beside them.
constexpr uint8_t kStateDcd = 0x80;
constexpr uint8_t kStateRi = 0x40;
constexpr uint8_t kStateDsr = 0x20;
constexpr uint8_t kStateCts = 0x10;
constexpr uint8_t kStateDeltaDcd = 0x08;
constexpr uint8_t kStateDeltaDsr = 0x02;
constexpr uint8_t kStateDeltaCts = 0x01;

// Data with every IAC doubled.
std::string Escape(const uint8_t* data, size_t size);
std::string Escape(std::string_view data);
// IAC verb option.
std::string Command(uint8_t verb, uint8_t option);
// IAC SB option command params IAC SE, every IAC inside doubled.
std::string Subnegotiation(uint8_t option, uint8_t command, const std::vector<uint8_t>& params);
// The same for COM-PORT-OPTION.
std::string ComPortSubnegotiation(uint8_t command, const std::vector<uint8_t>& params);
// The four big-endian bytes of a 32-bit value.
std::vector<uint8_t> BigEndian32(uint32_t value);

// The longest subnegotiation kept, option byte included. Every one the system uses is a few
// bytes (a signature text is the longest); a longer one is discarded whole, so a peer that
// never closes one cannot make the decoder grow.
constexpr size_t kMaxSubnegotiation = 256;

// Splits an incoming Telnet stream into data bytes, option commands and
// subnegotiations, across reads of any size.
class Decoder {
public:
    std::function<void(uint8_t)> onData;
    std::function<void(uint8_t verb, uint8_t option)> onCommand;
    // payload is what follows the option byte
    std::function<void(uint8_t option, const std::vector<uint8_t>& payload)> onSubnegotiation;

    void Feed(const uint8_t* data, size_t size);

private:
    void Keep(uint8_t b);  // one byte of a subnegotiation, within its bound

    enum class State { Data, Iac, Verb, Sb, SbIac } state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sb_;
    bool sbTooLong_ = false;  // the one being read passed kMaxSubnegotiation: dropped at its end
};
}  // namespace telnet
