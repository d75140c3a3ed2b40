/*
 * Checks fixed-size strings that keep a length beside their characters: how assignment cuts and
 * pads, and how a bad length is read.
 */
#include "common/counted_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CountedString, AssignCutsAndZeroesThePadding) {
    CountedString<5> s;
    std::memset(s.chars, 'x', sizeof s.chars);
    s.assign("ABCDEFG");
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.str(), "ABCDE");
    s.assign("AB");
    EXPECT_EQ(s.str(), "AB");
    // The explicit length of 5 keeps the zero bytes in the comparison.
    EXPECT_EQ(std::string(s.chars, 5), std::string("AB\0\0\0", 5));
    s.assign(std::string_view());  // an empty view without a pointer
    EXPECT_TRUE(s.empty());
}

TEST(CountedString, AssignKeepLeavesTheBytesBehindTheText) {
    CountedString<5> s;
    std::memcpy(s.chars, "vwxyz", 5);
    s.assign_keep("AB");
    EXPECT_EQ(s.str(), "AB");
    EXPECT_EQ(std::string(s.chars, 5), "ABxyz");
    s.assign_keep(std::string_view());
    EXPECT_EQ(std::string(s.chars, 5), "ABxyz");
}

TEST(CountedString, ACorruptLengthReadsAsTheLimit) {
    CountedString<3> s;
    std::memcpy(s.chars, "abc", 3);
    // Reading must stop at the capacity of 3, or it would run past the array.
    s.length = 200;
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.str(), "abc");
}

}  // namespace
