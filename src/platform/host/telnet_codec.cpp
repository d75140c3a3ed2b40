// Telnet framing shared by the door's RFC 2217 line and the simulated modem.
#include "platform/host/telnet_codec.h"

namespace telnet {

// Outgoing frames are built as strings in which a content byte of 255 goes out twice, so a single
// one marks a command. Decoder undoes this one byte at a time: state_, verb_ and sb_ carry a
// half-read sequence from one Feed call to the next, so a read may end anywhere. Results leave
// through the three callbacks, which run inside Feed; an item whose callback is unset is dropped.
std::string Escape(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size + 2);
    for (size_t i = 0; i < size; ++i) {
        out += char(data[i]);
        if (data[i] == kIac) out += char(kIac);
    }
    return out;
}

std::string Escape(std::string_view data) {
    return Escape(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string Command(uint8_t verb, uint8_t option) {
    return std::string{char(kIac), char(verb), char(option)};
}

std::string Subnegotiation(uint8_t option, uint8_t command, const std::vector<uint8_t>& params) {
    const uint8_t head[] = {option, command};
    std::string out{char(kIac), char(kSb)};
    // Only the contents are escaped; the IAC SB and IAC SE around them must stay single to work as
    // framing.
    out += Escape(head, sizeof head);
    out += Escape(params.data(), params.size());
    out += char(kIac);
    out += char(kSe);
    return out;
}

std::string ComPortSubnegotiation(uint8_t command, const std::vector<uint8_t>& params) {
    return Subnegotiation(kOptComPort, command, params);
}

// 115200 is 0x0001C200 and gives 0, 1, 194, 0.
std::vector<uint8_t> BigEndian32(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

void Decoder::Feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        switch (state_) {
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                } else if (onData) {
                    onData(b);
                }
                break;
            case State::Iac:
                if (b == kIac) {
                    if (onData) onData(kIac);
                    state_ = State::Data;
                } else if (b == kSb) {
                    sb_.clear();
                    sbTooLong_ = false;
                    state_ = State::Sb;
                } else if (b >= kWill && b <= kDont) {
                    verb_ = b;
                    state_ = State::Verb;
                } else {
                    state_ = State::Data;  // NOP, GA, break and the like carry nothing here
                }
                break;
            case State::Verb:
                if (onCommand) onCommand(verb_, b);
                state_ = State::Data;
                break;
            case State::Sb:
                if (b == kIac) {
                    state_ = State::SbIac;
                } else {
                    Keep(b);
                }
                break;
            case State::SbIac:
                if (b == kIac) {
                    Keep(kIac);
                    state_ = State::Sb;
                } else {
                    // IAC SE ends it; a stray IAC verb ends it too rather than swallowing
                    // the stream.
                    if (!sb_.empty() && !sbTooLong_ && onSubnegotiation) {
                        const uint8_t option = sb_.front();
                        onSubnegotiation(option, std::vector<uint8_t>(sb_.begin() + 1, sb_.end()));
                    }
                    sb_.clear();
                    sbTooLong_ = false;
                    state_ = State::Data;
                }
                break;
        }
    }
}

// The bound counts unescaped bytes: the 256th is stored, the 257th sets the flag, without which a
// truncated block would pass for a complete one.
void Decoder::Keep(uint8_t b) {
    if (sb_.size() < kMaxSubnegotiation) {
        sb_.push_back(b);
        return;
    }
    sbTooLong_ = true;
}

}  // namespace telnet
