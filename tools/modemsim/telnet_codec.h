// Telnet framing for the modem's RFC 2217 side and for the caller port: splitting an incoming
// stream into data, option commands and subnegotiations, and building the outgoing forms with
// every IAC doubled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

namespace tn {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands as a client sends them; a server answers with code + 100.
constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                  kSetControl = 5, kNotifyLineState = 6, kNotifyModemState = 7, kFlowSuspend = 8,
                  kFlowResume = 9, kSetLineStateMask = 10, kSetModemStateMask = 11, kPurgeData = 12,
                  kServerOffset = 100;

// SET-CONTROL values.
constexpr uint8_t kFlowQuery = 0, kDtrQuery = 7, kDtrOn = 8, kDtrOff = 9, kRtsQuery = 10,
                  kRtsOn = 11, kRtsOff = 12;

// NOTIFY-MODEMSTATE bits.
constexpr uint8_t kDcd = 0x80, kRi = 0x40, kDsr = 0x20, kCts = 0x10, kDeltaDcd = 0x08,
                  kDeltaDsr = 0x02, kDeltaCts = 0x01;
}  // namespace tn

// Data with every IAC doubled.
std::string TelnetEscape(std::string_view data);
// IAC verb option.
std::string TelnetCommand(uint8_t verb, uint8_t option);
// IAC SB option command params... IAC SE, with IACs inside doubled.
std::string TelnetSubnegotiation(uint8_t option, uint8_t command,
                                 const std::vector<uint8_t>& params);

// Splits a Telnet stream into its parts, across reads of any size.
class TelnetDecoder {
public:
    std::function<void(uint8_t)> onData;
    std::function<void(uint8_t verb, uint8_t option)> onCommand;
    // payload starts with the option byte
    std::function<void(const std::vector<uint8_t>& payload)> onSubnegotiation;

    void Feed(const uint8_t* data, size_t size);

private:
    enum class State { Data, Iac, Verb, Sb, SbIac } state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sb_;
};

}  // namespace modemsim
