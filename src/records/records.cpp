// Conversions for the board's 6-byte reals and its two kinds of flag sets.
#include "records/records.h"

#include <cmath>
#include <limits>

namespace {

// Converts the 6-byte reals to and from double and whole numbers, and tests and changes single
// bits in the two flag sets. Reading rebuilds a 40-bit mantissa and scales it by the exponent
// byte; writing splits a double the same way in reverse. An exponent byte of 0 means zero, so both
// readers test it before the mantissa, whose leading 1 is implied rather than stored.
constexpr int kExponentBias = 129;
constexpr int kFractionBits = 39;
constexpr uint64_t kImplicitOne = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kImplicitOne - 1;

bool Negative(const Real48& r) {
    return (r.bytes[5] & 0x80) != 0;
}

// The 40-bit mantissa 1.fraction as a whole number (value = mantissa x 2^(exponent - 168)).
uint64_t Mantissa(const Real48& r) {
    uint64_t fraction = static_cast<uint64_t>(r.bytes[5] & 0x7F) << 32;
    for (int i = 4; i >= 1; --i) fraction |= static_cast<uint64_t>(r.bytes[i]) << (8 * (i - 1));
    return kImplicitOne | fraction;
}

}  // namespace

double Real48ToDouble(const Real48& r) {
    if (r.bytes[0] == 0) return 0.0;
    const double magnitude =
        std::ldexp(static_cast<double>(Mantissa(r)), r.bytes[0] - kExponentBias - kFractionBits);
    return Negative(r) ? -magnitude : magnitude;
}

// Shifts the mantissa instead of going through double. For 2.5 the exponent byte is 130, so power
// is 1 and 1.25 x 2^39 shifted right by 38 gives 2.
int64_t Real48ToWhole(const Real48& r) {
    if (r.bytes[0] == 0) return 0;
    const int power = r.bytes[0] - kExponentBias;  // value = 1.fraction x 2^power
    if (power < 0) return 0;
    uint64_t magnitude;
    if (power <= kFractionBits) {
        magnitude = Mantissa(r) >> (kFractionBits - power);  // drops the fraction: truncation
    } else if (power < 63) {
        // With power at most 62 the 40-bit mantissa moves up by at most 23 bits, so the result
        // stays below 2^63.
        magnitude = Mantissa(r) << (power - kFractionBits);
    } else {
        magnitude = uint64_t{1} << 63;  // beyond 64 bits: saturates below
    }
    if (Negative(r)) {
        // Returned directly, because 2^63 has no positive int64_t to negate.
        if (magnitude >= (uint64_t{1} << 63)) return std::numeric_limits<int64_t>::min();
        return -static_cast<int64_t>(magnitude);
    }
    if (magnitude >= (uint64_t{1} << 63)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

Real48 Real48FromDouble(double value) {
    Real48 r{};
    if (value == 0.0 || std::isnan(value)) return r;
    const bool negative = value < 0;
    // frexp leaves the exponent unspecified for an infinity; the largest double takes the
    // saturating path below instead.
    if (std::isinf(value))
        value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    int exponent = 0;
    // frexp: |value| = f x 2^exponent with f in [0.5, 1), so 1.fraction = 2f.
    const double f = std::frexp(std::fabs(value), &exponent);
    uint64_t mantissa =
        static_cast<uint64_t>(std::llround(std::ldexp(f, kFractionBits + 1)));  // 2f x 2^39
    // For 1.0, frexp gives 0.5 and exponent 1, so the biased exponent is 129 and the fraction 0.
    int biased = exponent - 1 + kExponentBias;
    if (mantissa >= (kImplicitOne << 1)) {  // rounding carried into the next power of two
        mantissa >>= 1;
        ++biased;
    }
    // No byte of r has been set yet, so the sign is dropped too.
    if (biased < 1) return r;  // too small: 0
    if (biased > 255) {
        biased = 255;
        mantissa = kImplicitOne | kFractionMask;
    }
    const uint64_t fraction = mantissa & kFractionMask;
    r.bytes[0] = static_cast<uint8_t>(biased);
    for (int i = 1; i <= 4; ++i) r.bytes[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
    r.bytes[5] = static_cast<uint8_t>((fraction >> 32) & 0x7F) | (negative ? 0x80 : 0x00);
    return r;
}

namespace {

// Byte and bit of a letter flag; false for characters outside 64..95.
bool LetterBit(char c, int& byte, int& bit) {
    const int code = static_cast<unsigned char>(c);
    if (code < 64 || code > 95) return false;
    byte = code / 8 - 8;
    bit = code % 8;
    return true;
}

}  // namespace

bool LetterFlags::Has(char c) const {
    int byte = 0;
    int bit = 0;
    // LetterBit has to run first, as it fills byte and bit; && guarantees that.
    return LetterBit(c, byte, bit) && (bytes[byte] >> bit & 1) != 0;
}

void LetterFlags::Set(char c, bool on) {
    int byte = 0;
    int bit = 0;
    if (!LetterBit(c, byte, bit)) return;
    if (on) {
        bytes[byte] = static_cast<uint8_t>(bytes[byte] | 1 << bit);
    } else {
        bytes[byte] = static_cast<uint8_t>(bytes[byte] & ~(1 << bit));
    }
}

bool NumberedFlags::Has(int n) const {
    // The range test comes first and keeps the index within the three bytes; flag 23 is bit 7 of
    // byte 2.
    return n >= 0 && n < 24 && (bytes[n / 8] >> (n % 8) & 1) != 0;
}

void NumberedFlags::Set(int n, bool on) {
    if (n < 0 || n >= 24) return;
    if (on) {
        bytes[n / 8] = static_cast<uint8_t>(bytes[n / 8] | 1 << (n % 8));
    } else {
        bytes[n / 8] = static_cast<uint8_t>(bytes[n / 8] & ~(1 << (n % 8)));
    }
}
