// The modem's command mode: its settings, the AT command line interpreter and the result
// codes in their word and numeric forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

// What the modem has to report; the settings decide whether and how it is shown.
enum class Result {
    Ok,
    Connect,
    Ring,
    NoCarrier,
    Error,
    NoDialtone,
    Busy,
    NoAnswer,
    Ringing,
    Voice
};

struct Reply {
    Result result = Result::Ok;
    unsigned speed = 0;  // for Connect: the line speed, 0 for a bare CONNECT
};

struct ModemSettings {
    bool echo = true;     // E
    bool verbose = true;  // V: word replies (1) or numeric (0)
    bool quiet = false;   // Q: no replies at all
    int extended = 4;     // X0..X4: which replies are told apart
    int speaker = 1;      // M
    int volume = 1;       // L
    int carrierMode = 1;  // &C0: DCD always on, &C1: DCD follows the carrier
    int dtrMode = 2;      // &D0 ignore DTR, &D1 command mode, &D2 hang up, &D3 hang up and reset
    std::array<uint8_t, 100> s{};  // S-registers
};

// The settings after AT&F or ATZ.
ModemSettings FactorySettings();

// The text of a reply as the modem sends it: "\r\nCONNECT 2400\r\n" in word form, "10\r" in
// numeric form, nothing when quiet or when the X level does not report it.
std::string FormatReply(const ModemSettings& settings, Reply reply);
// A line of information text (an S-register value), framed like a word reply.
std::string FormatInfo(const ModemSettings& settings, std::string_view text);
// The numeric code of a reply after the X level has been applied.
int NumericCode(Reply reply);
// The word form of a reply after the X level has been applied.
std::string WordReply(Reply reply);
// The reply as the X level lets it through; nullopt when it shows nothing (RINGING at X0).
std::optional<Reply> ApplyExtended(int extended, Reply reply);

// What one command line asks of the rest of the modem beyond settings.
struct CommandEffect {
    std::vector<std::string> info;    // information lines, shown before the final reply
    Result final = Result::Ok;        // OK or ERROR; not shown when dial is set
    bool hangup = false;              // H0, Z: go on hook
    bool offHook = false;             // H1
    bool online = false;              // O: back to the call
    std::optional<std::string> dial;  // D: the dial string, modifiers included
};

// Interprets the commands after "AT" (case-insensitive), changing settings as it goes; stops at
// the first command it does not know, with ERROR.
CommandEffect RunCommandLine(ModemSettings& settings, std::string_view commands);

}  // namespace modemsim
