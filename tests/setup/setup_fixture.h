// What every setup test needs: a scripted keyboard, a fresh console whose byte stream is
// captured instead of printed, and the screen read back from video memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "setup/field_edit.h"
#include "support/keys.h"
#include "support/scratch_directory.h"

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatformRunState();
        SetTranscriptCapture(&transcript);
        InsertMode() = false;
    }
    void TearDown() override {
        ResetPlatformRunState();
        InsertMode() = false;
    }

    // Types keys on the local keyboard: "\r" Enter, "\b" Backspace, "\x1b" ESC.
    static void Type(std::string_view text) { support::TypeKeys(text); }
    static void Key(uint16_t key) { QueueKey(key); }

    // n characters of the screen from column x, row y (1-based).
    static std::string ScreenText(int x, int y, int n) {
        const VideoCell* cells = ActiveVideoMemory();
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>(cells[(y - 1) * 80 + x - 1 + i].ch));
        return s;
    }
    // A whole screen row without its trailing blanks.
    static std::string Row(int y) {
        std::string s = ScreenText(1, y, 80);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static uint8_t AttrAt(int x, int y) { return ActiveVideoMemory()[(y - 1) * 80 + x - 1].attr; }

    std::string transcript;
};

// The shared scratch directory, made current for the test, with its path as a path.
class ScratchDirectory : public support::ScratchDirectory {
public:
    std::filesystem::path path() const { return Path(); }
};
