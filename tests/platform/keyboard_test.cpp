#include "platform/pc/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/testing/hooks.h"

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseScriptedKeyboard();
        ClearKeyboard();
    }
    void TearDown() override { ClearKeyboard(); }

    // Every key the bytes decode to, as BIOS key words.
    static std::vector<uint16_t> Decode(std::string_view bytes) {
        FeedKeyBytes(bytes);
        std::vector<uint16_t> keys;
        while (KeyPressed()) keys.push_back(ReadKeyFull());
        return keys;
    }
};

using Keys = std::vector<uint16_t>;
constexpr uint16_t F(int n) {
    return static_cast<uint16_t>((Scan::F1 + n - 1) << 8);
}

struct DecodeCase {
    std::string_view bytes;
    Keys keys;
};
const DecodeCase kDecodeCases[] = {
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
    {"\x1bOA\x1bOB\x1bOC\x1bOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
    {"\x1b[1;5D\x1b[1;2C", {kKeyLeft, kKeyRight}},  // modifiers are ignored
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
    {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kKeyInsert, kKeyDelete, kKeyPgUp, kKeyPgDn}},
    {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F(6), F(7), F(8), F(9), F(10)}},
    {"\x1b[11~\x1b[12~\x1b[[A\x1b[[E", {F(1), F(2), F(1), F(5)}},
    {"\x1b[23~\x1b[24~", {0x8500, 0x8600}},
    {"\x1b[99~\x1b[Xa", {0x1E61}},  // keys without a PC code are passed over
    {"\r\n\r\n\r\r", {kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter}},  // CR LF is one Enter
    {"\x7f\x08\t", {kKeyBackspace, kKeyBackspace, kKeyTab}},
    {"\x1b", {kKeyEsc}},
    {"\x1b\x1b[A", {kKeyEsc, kKeyUp}},
    {"\x1bx", {kKeyEsc, 0x2D78}},
    {"\x1b[", {kKeyEsc, 0x1A5B}},  // a sequence cut off by the end of input
    {"aZ1 ;", {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x273B}},
    {"\xC3\xA9\xE2\x95\x94", {0x0082, 0x00C9}},  // UTF-8 becomes code page 437
    {"\xE2\x82\xAC!", {0x0221}},                 // a character the PC lacks is passed over
    {"\x82\xC9x", {0x0082, 0x00C9, 0x2D78}},     // bytes that are no UTF-8 stand as they are
    {std::string_view("\0\x3b\0\x53", 4), {F(1), kKeyDelete}},  // 0 and a scan code
};

TEST_F(KeyboardTest, TerminalBytesBecomePcKeys) {
    for (const auto& c : kDecodeCases) {
        ClearKeyboard();
        std::string shown;
        for (char b : c.bytes) shown += b == 0x1b ? std::string("ESC") : std::string(1, b);
        EXPECT_EQ(Decode(c.bytes), c.keys) << shown;
    }
}

TEST_F(KeyboardTest, ReadKeyGivesAnExtendedKeyInTwoHalves) {
    QueueKey(kKeyLeft);
    QueueKey(KeyWordForChar('y'));
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), Scan::Left);
    EXPECT_EQ(ReadKey(), 'y');
    EXPECT_FALSE(KeyPressed());

    // A half-read key is dropped with the rest.
    QueueKey(kKeyDelete);
    EXPECT_EQ(ReadKey(), 0);
    ClearKeyboard();
    EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, AtTheEndOfInputNoKeyWaits) {
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 27);
    EXPECT_EQ(ReadKeyFull(), kKeyEsc);
    QueueKey(kKeyEnter);  // keys that come later are read as usual
    EXPECT_EQ(ReadKey(), 13);
}

TEST_F(KeyboardTest, ReadingOnAndOnPastTheEndIsAReadError) {
    int reads = 0;
    const int code = RunProgram([&] {
        for (;;) {
            ASSERT_EQ(ReadKey(), 27);
            ++reads;
        }
    });
    EXPECT_EQ(code, kIoReadError);
    EXPECT_GT(reads, 10);  // a screen or two may still be left with ESC first
}

TEST(KeyWordForChar, UsKeyboardScanCodes) {
    const std::pair<uint8_t, uint16_t> cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41},      {'z', 0x2C7A},   {'1', 0x0231},
        {'!', 0x0221}, {'0', 0x0B30},      {' ', 0x3920},   {'\r', kKeyEnter},
        {27, kKeyEsc}, {8, kKeyBackspace}, {'\t', kKeyTab}, {'/', 0x352F},
        {'?', 0x353F}, {'`', 0x2960},      {1, 0x1E01},     {0x82, 0x0082},
    };
    for (const auto& [ch, key] : cases) EXPECT_EQ(KeyWordForChar(ch), key) << int{ch};
}

}  // namespace
