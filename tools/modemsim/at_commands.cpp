// The AT command interpreter and the result codes. The numeric codes are the extended set a
// high-speed modem of the era used, so that every speed has a code of its own and RINGING and
// VOICE are told apart from a failed connection.
#include "modemsim/at_commands.h"

#include <cctype>
#include <cstdio>

namespace modemsim {

ModemSettings FactorySettings() {
    ModemSettings m;
    m.s[2] = 43;   // escape character
    m.s[3] = 13;   // command line end
    m.s[4] = 10;   // line feed
    m.s[5] = 8;    // backspace
    m.s[6] = 2;    // seconds to wait for a dial tone
    m.s[7] = 50;   // seconds to wait for a carrier
    m.s[8] = 2;    // seconds of a comma pause
    m.s[10] = 14;  // tenths of a second of carrier loss before hanging up
    m.s[12] = 50;  // escape guard time, fiftieths of a second
    return m;
}

namespace {

int ConnectCode(unsigned speed) {
    switch (speed) {
        case 0:
        case 300:
            return 1;
        case 1200:
            return 5;
        case 2400:
            return 10;
        case 4800:
            return 18;
        case 7200:
            return 20;
        case 9600:
            return 13;
        case 12000:
            return 21;
        case 14400:
            return 25;
        default:
            return 1;  // a speed without a code of its own still reads as a connection
    }
}

}  // namespace

std::optional<Reply> ApplyExtended(int extended, Reply reply) {
    const bool speeds = extended >= 1;
    const bool dialTone = extended == 2 || extended >= 4;
    const bool busy = extended >= 3;
    switch (reply.result) {
        case Result::Connect:
            if (!speeds) reply.speed = 0;
            return reply;
        case Result::NoDialtone:
            return dialTone ? reply : Reply{Result::NoCarrier};
        case Result::Busy:
            return busy ? reply : Reply{Result::NoCarrier};
        case Result::NoAnswer:
        case Result::Voice:
            return speeds ? reply : Reply{Result::NoCarrier};
        case Result::Ringing:
            if (!speeds) return std::nullopt;
            return reply;
        default:
            return reply;
    }
}

int NumericCode(Reply reply) {
    switch (reply.result) {
        case Result::Ok:
            return 0;
        case Result::Connect:
            return ConnectCode(reply.speed);
        case Result::Ring:
            return 2;
        case Result::NoCarrier:
            return 3;
        case Result::Error:
            return 4;
        case Result::NoDialtone:
            return 6;
        case Result::Busy:
            return 7;
        case Result::NoAnswer:
            return 8;
        case Result::Ringing:
            return 11;
        case Result::Voice:
            return 12;
    }
    return 4;
}

std::string WordReply(Reply reply) {
    switch (reply.result) {
        case Result::Ok:
            return "OK";
        case Result::Connect:
            return reply.speed == 0 ? "CONNECT" : "CONNECT " + std::to_string(reply.speed);
        case Result::Ring:
            return "RING";
        case Result::NoCarrier:
            return "NO CARRIER";
        case Result::Error:
            return "ERROR";
        case Result::NoDialtone:
            return "NO DIALTONE";
        case Result::Busy:
            return "BUSY";
        case Result::NoAnswer:
            return "NO ANSWER";
        case Result::Ringing:
            return "RINGING";
        case Result::Voice:
            return "VOICE";
    }
    return "ERROR";
}

std::string FormatReply(const ModemSettings& settings, Reply reply) {
    if (settings.quiet) return {};
    const auto shown = ApplyExtended(settings.extended, reply);
    if (!shown) return {};
    const std::string cr(1, char(settings.s[3])), lf(1, char(settings.s[4]));
    if (settings.verbose) return cr + lf + WordReply(*shown) + cr + lf;
    return std::to_string(NumericCode(*shown)) + cr;
}

std::string FormatInfo(const ModemSettings& settings, std::string_view text) {
    const std::string cr(1, char(settings.s[3])), lf(1, char(settings.s[4]));
    if (settings.verbose) return cr + lf + std::string(text) + cr + lf;
    return std::string(text) + cr + lf;
}

namespace {

// Reads the decimal number at pos; a missing number is 0, as the modem takes it.
bool ReadNumber(std::string_view s, size_t& pos, int& value) {
    value = 0;
    while (pos < s.size() && std::isdigit(uint8_t(s[pos]))) {
        value = value * 10 + (s[pos] - '0');
        if (value > 9999) return false;
        ++pos;
    }
    return true;
}

}  // namespace

namespace {

// A command that takes a number from 0 to its top and stores it (or acts on it).
struct SettingCommand {
    std::string_view name;
    int top;
    void (*apply)(ModemSettings&, CommandEffect&, int);
};

template <bool ModemSettings::*Flag>
void StoreFlag(ModemSettings& m, CommandEffect&, int n) {
    m.*Flag = n == 1;
}

template <int ModemSettings::*Register>
void StoreNumber(ModemSettings& m, CommandEffect&, int n) {
    m.*Register = n;
}

// Taken and answered OK, with nothing to store: &W (the profile is the factory one), &K
// (flow control is not modelled), B.
void Accept(ModemSettings&, CommandEffect&, int) {}

void Reset(ModemSettings& m, CommandEffect&, int) {
    m = FactorySettings();
}

void Hook(ModemSettings&, CommandEffect& effect, int n) {
    if (n == 0) {
        effect.hangup = true;
        effect.offHook = false;
    } else {
        effect.offHook = true;
    }
}

void ResetAndHangUp(ModemSettings& m, CommandEffect& effect, int) {
    m = FactorySettings();
    effect.hangup = true;
    effect.offHook = false;
}

void BackOnline(ModemSettings&, CommandEffect& effect, int) {
    effect.online = true;
}

constexpr SettingCommand kSettingCommands[] = {
    {"&F", 0, Reset},
    {"&C", 1, StoreNumber<&ModemSettings::carrierMode>},
    {"&D", 3, StoreNumber<&ModemSettings::dtrMode>},
    {"&W", 1, Accept},
    {"&K", 6, Accept},
    {"E", 1, StoreFlag<&ModemSettings::echo>},
    {"V", 1, StoreFlag<&ModemSettings::verbose>},
    {"Q", 1, StoreFlag<&ModemSettings::quiet>},
    {"X", 4, StoreNumber<&ModemSettings::extended>},
    {"M", 3, StoreNumber<&ModemSettings::speaker>},
    {"L", 3, StoreNumber<&ModemSettings::volume>},
    {"B", 1, Accept},
    {"H", 1, Hook},
    {"Z", 0, ResetAndHangUp},
    {"O", 1, BackOnline},
};

// The setting command whose name stands at pos, or nullptr.
const SettingCommand* FindSettingCommand(std::string_view s, size_t pos) {
    for (const SettingCommand& command : kSettingCommands)
        if (s.substr(pos, command.name.size()) == command.name) return &command;
    return nullptr;
}

}  // namespace

CommandEffect RunCommandLine(ModemSettings& settings, std::string_view commands) {
    CommandEffect effect;
    std::string s;
    for (char c : commands)
        if (c != ' ') s += char(std::toupper(uint8_t(c)));
    size_t pos = 0;
    auto fail = [&] {
        effect.final = Result::Error;
        return effect;
    };
    while (pos < s.size()) {
        const char c = s[pos];
        if (c == 'D') {
            // The dial string runs to the end of the line.
            effect.dial = s.substr(pos + 1);
            return effect;
        }
        if (c == 'S') {
            ++pos;
            int reg = 0;
            if (!ReadNumber(s, pos, reg) || reg >= int(settings.s.size())) return fail();
            if (pos < s.size() && s[pos] == '=') {
                ++pos;
                int value = 0;
                if (!ReadNumber(s, pos, value) || value > 255) return fail();
                settings.s[reg] = uint8_t(value);
            } else if (pos < s.size() && s[pos] == '?') {
                ++pos;
                char text[8];
                std::snprintf(text, sizeof text, "%03d", settings.s[reg]);
                effect.info.push_back(text);
            } else {
                return fail();
            }
            continue;
        }
        if (c == 'T' || c == 'P') {  // tone or pulse: both dial the same here
            ++pos;
            continue;
        }
        const SettingCommand* command = FindSettingCommand(s, pos);
        if (command == nullptr) return fail();
        pos += command->name.size();
        int n = 0;
        if (!ReadNumber(s, pos, n) || n > command->top) return fail();
        command->apply(settings, effect, n);
    }
    return effect;
}

}  // namespace modemsim
