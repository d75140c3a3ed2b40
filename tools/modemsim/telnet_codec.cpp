// Telnet framing shared by the door side and the caller port of the modem.
#include "modemsim/telnet_codec.h"

namespace modemsim {

// Builds outgoing Telnet sequences and takes incoming ones apart. The three builder functions keep
// no state, while TelnetDecoder holds its place between reads in state_, verb_ and sb_ and passes
// each finished part to its callback at once. Bytes of 255 are doubled on the way out and made
// single again on the way in.
std::string TelnetEscape(std::string_view data) {
    std::string out;
    out.reserve(data.size() + 4);
    for (char c : data) {
        out += c;
        if (uint8_t(c) == tn::kIac) out += c;
    }
    return out;
}

std::string TelnetCommand(uint8_t verb, uint8_t option) {
    return std::string{char(tn::kIac), char(verb), char(option)};
}

std::string TelnetSubnegotiation(uint8_t option, uint8_t command,
                                 const std::vector<uint8_t>& params) {
    // Only the body is escaped, since the framing IACs must stay single. Option 44, command 5 and
    // parameter 255 give 255 250 44 5 255 255 255 240.
    std::string body{char(option), char(command)};
    body.append(params.begin(), params.end());
    return std::string{char(tn::kIac), char(tn::kSb)} + TelnetEscape(body) +
           std::string{char(tn::kIac), char(tn::kSe)};
}

// An IAC that ends one read still pairs with the byte that starts the next.
void TelnetDecoder::Feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        switch (state_) {
            case State::Data:
                if (b == tn::kIac) {
                    state_ = State::Iac;
                } else if (onData) {
                    onData(b);
                }
                break;
            case State::Iac:
                if (b == tn::kIac) {
                    if (onData) onData(b);
                    state_ = State::Data;
                } else if (b == tn::kSb) {
                    sb_.clear();
                    state_ = State::Sb;
                } else if (b >= tn::kWill) {
                    verb_ = b;
                    state_ = State::Verb;
                } else {
                    state_ = State::Data;  // NOP, GA, break and the like mean nothing to a modem
                }
                break;
            case State::Verb:
                if (onCommand) onCommand(verb_, b);
                state_ = State::Data;
                break;
            case State::Sb:
                if (b == tn::kIac) {
                    state_ = State::SbIac;
                } else {
                    sb_.push_back(b);
                }
                break;
            case State::SbIac:
                if (b == tn::kIac) {
                    // A doubled IAC is one payload byte and does not end the subnegotiation.
                    sb_.push_back(b);
                    state_ = State::Sb;
                } else {
                    // IAC SE ends it; a stray IAC verb ends it too rather than swallowing the
                    // stream.
                    if (!sb_.empty() && onSubnegotiation) onSubnegotiation(sb_);
                    // The callback got a reference to this buffer, so it must copy what it wants
                    // to keep.
                    sb_.clear();
                    state_ = State::Data;
                }
                break;
        }
    }
}

}  // namespace modemsim
