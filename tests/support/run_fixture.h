// What the in-process tests of the run and of the layers above it share: a scratch start
// directory made current, a fresh DoorState, console, video memory and scripted keyboard, and a
// test clock that every Delay moves on (so waits cost no real time and time-outs can be
// reached). The layers above add what they need: support/line_fixture.h a test line at COM1
// behind the COM driver, tests/terminal/terminal_fixture.h the dialogue's state and a caller
// on line, tests/door/door_fixture.h the dialer's state and a board.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_config.h"
#include "platform/dos/paths.h"
#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "support/files.h"
#include "support/keys.h"
#include "support/run_state.h"
#include "support/scratch_directory.h"

namespace support {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    return ReadWholeFile(path);
}
inline void WriteFile(const fs::path& path, std::string_view bytes) {
    WriteWholeFile(path, bytes);
}

template <typename Record>
void WriteRecords(const fs::path& path, const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    WriteFile(path, bytes);
}

// The DOS text lines of a file, without their CR LF.
inline std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The clock the tests start from: a Tuesday morning.
inline DosDateTime TestMorning() {
    return DosDateTime{1993, 1, 5, 2, 9, 30, 0, 0};
}

// A run of the door's code without a line: the state of the run and the machine fresh
// (ResetRunState), the clock stopped at TestMorning and moved on by every Delay.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace();
        dir_ = scratch_->Path();
        ResetRunState();
        HostConfig host;
        host.SetShare(false);
        UseHostConfig(host);

        Door().StartDirectory = dir_.string();
        PresetDoorState();
        SetTranscriptCapture(&transcript);

        SetTestClock(TestMorning());
        // Waits cost no real time; what else a wait lets happen is the fixture's AfterDelay.
        SetDelayHook([this](unsigned ms) {
            AdvanceClock(ms);
            AfterDelay();
        });
    }

    void TearDown() override {
        ResetPlatformRunState();
        scratch_.reset();
    }

    // Called by every Delay after the clock has moved on.
    virtual void AfterDelay() {}

    // Runs body as a program run and gives its exit code.
    static int Run(const std::function<void()>& body) { return RunProgram(body); }

    // Types keys on the local keyboard: "\r" Enter, "\b" Backspace, "\x1b" ESC.
    static void Type(std::string_view text) { TypeKeys(text); }

    // A screen row of video memory, trailing blanks kept.
    static std::string Row(int y) {
        const VideoCell* cells = ActiveVideoMemory();
        std::string s;
        for (int x = 0; x < kScreenColumns; ++x)
            s.push_back(static_cast<char>(cells[(y - 1) * 80 + x].ch));
        return s;
    }

    fs::path Dir() const { return dir_; }
    std::string ReadHere(std::string_view name) const { return ReadFile(dir_ / name); }
    bool Exists(std::string_view name) const { return fs::exists(dir_ / name); }

    std::string transcript;

private:
    std::optional<ScratchDirectory> scratch_;
    fs::path dir_;
};

}  // namespace support
