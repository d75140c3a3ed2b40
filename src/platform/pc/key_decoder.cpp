// Key sequences of the terminals a SysOp is likely to sit at, as PC keys. Keys the PC has
// no code for are passed over; modifier parameters (Shift, Ctrl) are ignored, so Ctrl-Left
// is Left.
#include "platform/pc/key_decoder.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace {

constexpr size_t kLongestSequence = 32;  // a longer "sequence" is noise and is dropped

constexpr uint16_t Extended(uint8_t scan) {
    return static_cast<uint16_t>(scan << 8);
}

uint8_t FunctionScan(int n) {  // n = 1..12
    return n <= 10 ? static_cast<uint8_t>(Scan::F1 + n - 1) : (n == 11 ? Scan::F11 : Scan::F12);
}

// ESC [ n ~ as VT220 and xterm number their editing and function keys.
uint16_t TildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return kKeyHome;
        case 2:
            return kKeyInsert;
        case 3:
            return kKeyDelete;
        case 4:
        case 8:
            return kKeyEnd;
        case 5:
            return kKeyPgUp;
        case 6:
            return kKeyPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return Extended(FunctionScan(n - 10));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return Extended(FunctionScan(n - 11));
        case 23:
            return Extended(Scan::F11);
        case 24:
            return Extended(Scan::F12);
        default:
            return 0;
    }
}

// The final letter shared by ESC [ and ESC O forms (cursor keys, Home, End, F1-F4).
uint16_t LetterKey(char final) {
    switch (final) {
        case 'A':
            return kKeyUp;
        case 'B':
            return kKeyDown;
        case 'C':
            return kKeyRight;
        case 'D':
            return kKeyLeft;
        case 'H':
            return kKeyHome;
        case 'F':
            return kKeyEnd;
        case 'E':
        case 'G':
            return 0x4C00;  // the middle key of the numeric pad
        case 'P':
            return Extended(Scan::F1);
        case 'Q':
            return Extended(Scan::F2);
        case 'R':
            return Extended(Scan::F3);
        case 'S':
            return Extended(Scan::F4);
        case 'Z':
            return 0x0F00;  // Shift-Tab
        default:
            return 0;
    }
}

// ESC O x of the numeric pad in application mode: the characters it types.
uint16_t KeypadKey(char final) {
    if (final == 'M') return kKeyEnter;
    if (final >= 'p' && final <= 'y')
        return KeyWordForChar(static_cast<uint8_t>('0' + final - 'p'));
    switch (final) {
        case 'j':
            return KeyWordForChar('*');
        case 'k':
            return KeyWordForChar('+');
        case 'l':
            return KeyWordForChar(',');
        case 'm':
            return KeyWordForChar('-');
        case 'n':
            return KeyWordForChar('.');
        case 'o':
            return KeyWordForChar('/');
        default:
            return LetterKey(final);
    }
}

int LeadingNumber(std::string_view params) {
    int n = 0;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 1000) break;
    }
    return n;
}

bool IsContinuation(char c) {
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point arrived) {
    pending_ += bytes;
    while (!pending_.empty() && DecodeOne()) {
    }
    // What is left began in these bytes: it arrived with them.
    if (!pending_.empty() && pending_.size() <= bytes.size()) pendingSince_ = arrived;
}

void KeyDecoder::Finish() {
    while (!pending_.empty()) {
        if (DecodeOne()) continue;
        // What is left cannot be finished: its first byte stands alone.
        const auto b = static_cast<uint8_t>(pending_[0]);
        pending_.erase(0, 1);
        lastWasCr_ = false;
        if (b == 0x1B)
            Emit(kKeyEsc);
        else if (b != 0)
            Emit(KeyWordForChar(b));
    }
}

std::optional<uint16_t> KeyDecoder::Next() {
    if (keys_.empty()) return std::nullopt;
    const uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::Emit(uint16_t key) {
    if (key != 0) keys_.push_back(key);
}

bool KeyDecoder::DecodeOne() {
    const std::string_view p = pending_;
    const auto b = static_cast<uint8_t>(p[0]);
    const bool afterCr = lastWasCr_;
    size_t used = 1;

    if (b == 0x1B) {
        if (p.size() < 2) return false;
        if (p[1] == '[') {
            if (p.size() < 3) return false;
            if (p[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
                if (p.size() < 4) return false;
                if (p[3] >= 'A' && p[3] <= 'E') Emit(Extended(FunctionScan(p[3] - 'A' + 1)));
                used = 4;
            } else {
                size_t i = 2;
                while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
                if (i == p.size()) {
                    if (i < kLongestSequence) return false;
                    used = i;  // noise: dropped
                } else if (p[i] >= 0x40 && p[i] <= 0x7E) {
                    const std::string_view params = p.substr(2, i - 2);
                    Emit(p[i] == '~' ? TildeKey(LeadingNumber(params)) : LetterKey(p[i]));
                    used = i + 1;
                } else {
                    used = i;  // broken off by a control byte, which starts afresh
                }
            }
        } else if (p[1] == 'O') {
            size_t i = 2;
            while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;  // modifier digits
            if (i == p.size()) return false;
            Emit(KeypadKey(p[i]));
            used = i + 1;
        } else {
            // ESC before anything else (another ESC, Alt with a letter) is a key of its own.
            Emit(kKeyEsc);
        }
    } else if (b == 0) {
        // A zero byte and a scan code: a PC key written as the BIOS hands it out.
        if (p.size() < 2) return false;
        Emit(Extended(static_cast<uint8_t>(p[1])));
        used = 2;
    } else if (b == '\r') {
        Emit(kKeyEnter);
    } else if (b == '\n') {
        if (!afterCr) Emit(kKeyEnter);
    } else if (b == 0x08 || b == 0x7F) {
        Emit(kKeyBackspace);
    } else if (b >= 0xC2 && b <= 0xF4) {
        // UTF-8 text becomes the code page 437 character with the same glyph; a byte that
        // does not start a well-formed sequence is taken as a code page 437 byte itself.
        const size_t length = b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : 2);
        size_t i = 1;
        while (i < length && i < p.size() && IsContinuation(p[i])) ++i;
        if (i == length) {
            char32_t c = b & (length == 2 ? 0x1F : (length == 3 ? 0x0F : 0x07));
            for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<uint8_t>(p[k]) & 0x3F);
            const int pc = UnicodeToCp437(c);
            if (pc > 0) Emit(KeyWordForChar(static_cast<uint8_t>(pc)));
            used = length;
        } else if (i == p.size()) {
            return false;
        } else {
            Emit(KeyWordForChar(b));
        }
    } else {
        Emit(KeyWordForChar(b));
    }
    lastWasCr_ = b == '\r';
    pending_.erase(0, used);
    return true;
}
