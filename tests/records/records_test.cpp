/*
 * Checks three packed record types at bit level: a six-byte real, a four-byte set of characters
 * and a three-byte set of numbers. One table of byte patterns drives both the decoding and the
 * encoding of the real, so the two directions are held to the same vectors. The flag tests set one
 * member, compare the raw bytes, then clear it again. The remaining tests pin what happens past
 * the edges of each format.
 */
#include "records/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

Real48 R(std::array<uint8_t, 6> b) {
    Real48 r;
    std::memcpy(r.bytes, b.data(), 6);
    return r;
}

// Worked out by hand from the format: exponent byte biased by 129, then the 39 fraction bits
// below the implicit 1, most significant in byte 5 beside the sign.
struct RealCase {
    std::array<uint8_t, 6> bytes;
    double value;
    int64_t whole;
};
const RealCase kReals[] = {
    {{0x00, 0, 0, 0, 0, 0x00}, 0.0, 0},
    {{0x81, 0, 0, 0, 0, 0x00}, 1.0, 1},
    {{0x81, 0, 0, 0, 0, 0x80}, -1.0, -1},
    {{0x80, 0, 0, 0, 0, 0x00}, 0.5, 0},
    {{0x8B, 0, 0, 0, 0x58, 0x1A}, 1234.75, 1234},                 // 1.001101001011 x 2^10
    {{0x82, 0, 0, 0, 0, 0xA0}, -2.5, -2},                         // truncated toward zero
    {{0xA8, 0x01, 0, 0, 0, 0x00}, 549755813889.0, 549755813889},  // 2^39 + 1: lowest bit
};

TEST(Real48, DecodesHandWorkedVectors) {
    for (const auto& c : kReals) {
        EXPECT_EQ(Real48ToDouble(R(c.bytes)), c.value) << c.value;
        EXPECT_EQ(Real48ToWhole(R(c.bytes)), c.whole) << c.value;
    }
}

TEST(Real48, EncodesHandWorkedVectors) {
    for (const auto& c : kReals) {
        Real48 r = Real48FromDouble(c.value);
        // Comparing bytes rather than values also pins that 0.0 encodes as six zero bytes, since
        // decoding accepts any fraction under a zero exponent.
        EXPECT_EQ(0, std::memcmp(r.bytes, c.bytes.data(), 6)) << c.value;
    }
}

TEST(Real48, ZeroExponentIsZeroWhateverTheFraction) {
    EXPECT_EQ(Real48ToWhole(R({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})), 0);
    EXPECT_EQ(Real48ToDouble(R({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})), 0.0);
}

TEST(Real48, ValuesBeyondSixtyFourBitsSaturate) {
    // Exponent byte 0xFF stands for 2^(255 - 129) = 2^126, far beyond int64_t, so the sign alone
    // picks the limit.
    EXPECT_EQ(Real48ToWhole(R({0xFF, 0, 0, 0, 0, 0x00})), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Real48ToWhole(R({0xFF, 0, 0, 0, 0, 0x80})), std::numeric_limits<int64_t>::min());
}

TEST(Real48, EncodingOutOfRangeGivesZeroOrTheLargestValue) {
    // The lowest nonzero exponent byte, 1, stands for 2^-128, about 2.9e-39; 1e-60 is below that
    // and becomes zero.
    Real48 tiny = Real48FromDouble(1e-60);
    EXPECT_EQ(tiny.bytes[0], 0);
    Real48 huge = Real48FromDouble(-1e300);
    EXPECT_EQ(huge.bytes[0], 0xFF);
    EXPECT_EQ(huge.bytes[5], 0xFF);  // sign and the top fraction bits
    EXPECT_LT(Real48ToDouble(huge), -1e38);
}

TEST(LetterFlags, MapsCharactersToTheirBits) {
    struct Case {
        char c;
        int byte;
        uint8_t mask;
    };
    // The bit number is the character code minus 0x40: 'Z' is 0x5A, so bit 26, which is byte 26 /
    // 8 = 3 and mask 1 << 2 = 0x04.
    const Case cases[] = {{'@', 0, 0x01}, {'A', 0, 0x02}, {'G', 0, 0x80},
                          {'H', 1, 0x01}, {'Z', 3, 0x04}, {'_', 3, 0x80}};
    for (const auto& c : cases) {
        LetterFlags f{};
        f.Set(c.c);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.bytes[i], i == c.byte ? c.mask : 0) << c.c;
        EXPECT_TRUE(f.Has(c.c)) << c.c;
        f.Set(c.c, false);
        EXPECT_FALSE(f.Has(c.c)) << c.c;
        EXPECT_EQ(f.bytes[c.byte], 0) << c.c;
    }
}

TEST(LetterFlags, CharactersOutsideTheSetAreNeverSet) {
    // With all 32 bits on, only a range check can make Has answer false.
    LetterFlags f{{0xFF, 0xFF, 0xFF, 0xFF}};
    EXPECT_FALSE(f.Has('a'));
    EXPECT_FALSE(f.Has('?'));
    LetterFlags g{};
    g.Set('a');
    g.Set('`');
    g.Set('\x3F');
    for (uint8_t b : g.bytes) EXPECT_EQ(b, 0);
}

TEST(NumberedFlags, MapsNumbersToTheirBits) {
    struct Case {
        int n;
        int byte;
        uint8_t mask;
    };
    const Case cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {9, 1, 0x02}, {23, 2, 0x80}};
    for (const auto& c : cases) {
        NumberedFlags f{};
        f.Set(c.n);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.bytes[i], i == c.byte ? c.mask : 0) << c.n;
        EXPECT_TRUE(f.Has(c.n));
        f.Set(c.n, false);
        EXPECT_FALSE(f.Has(c.n));
    }
    NumberedFlags g{};
    // Three bytes hold numbers 0 to 23, so 24 and -1 are the nearest ones outside.
    g.Set(24);
    g.Set(-1);
    for (uint8_t b : g.bytes) EXPECT_EQ(b, 0);
    EXPECT_FALSE(g.Has(24));
}

}  // namespace
