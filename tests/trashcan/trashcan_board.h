// A small board in a scratch directory for the trashcan programs run in-process: VRDX100.DAT
// in the directory itself (the start directory), STATUS.DAT beside it, USER.LST in DATA/,
// a scripted keyboard, a fixed clock, and the screen and log read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "programs/program_fixture.h"
#include "records/records.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "support/run_state.h"
#include "support/scratch_directory.h"
#include "trashcan/trashcan_list.h"

using support::ScratchDirectory;

namespace trashcan_test {

inline constexpr uint8_t kNewUserLevel = 10;
inline constexpr const char* kList = "VRDXTRSH.FON";
inline constexpr const char* kLog = "VERDEX.LOG";

// The lines of a DOS text file, without their CR LF.
using programs::DosLines;
inline std::vector<std::string> Lines(std::string_view text) {
    return DosLines(text);
}

// An entry line as the door and the builder write it, on 5 January 1993 at 14:07:09 (the test
// clock): phone, marker, name and number in their columns.
inline std::string Entry(std::string phone, std::string marker, std::string name,
                         std::string number) {
    phone.resize(13, ' ');
    marker.resize(7, ' ');
    name.resize(31, ' ');
    number.resize(5, ' ');
    return phone + marker + " " + name + number + "  01/05/93 14:07:09";
}

inline std::string TrimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline std::string DosText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class TrashcanBoard : public ::testing::Test {
protected:
    void SetUp() override {
        support::ResetRunState();
        SetTranscriptCapture(&screen);
        SetTestClock({1993, 1, 5, 0, 14, 7, 9, 0});
        SetDelayHook([](unsigned) {});

        config = DefaultConfig();
        config.BbsPath = dir.Path();
        config.TrashcanList = kList;
        config.LogFile = kLog;
        config.AddVoiceToTrash = 1;
        status.DataDirPrimary = dir.Path() + "/DATA/";
        status.DataDirFallback = dir.Path() + "/";
        UserRecord templateUser{};
        templateUser.SL = kNewUserLevel;
        users.push_back(templateUser);
    }
    void TearDown() override { ResetPlatformRunState(); }

    // Adds user n (its position in USER.LST); number 0 marks the record deleted.
    UserRecord& AddUser(std::string_view realName, int16_t recordNumber, uint8_t sl = 50,
                        std::string_view dataPhone = {}, std::string_view voicePhone = {}) {
        UserRecord u{};
        u.RealName = realName;
        u.UserName = realName;
        u.RecordNumber = recordNumber;
        u.SL = sl;
        u.DataPhone = dataPhone;
        u.VoicePhone = voicePhone;
        users.push_back(u);
        return users.back();
    }

    void WriteBoard() const {
        dir.WriteRecords("VRDX100.DAT", &config, 1);
        dir.WriteRecords("STATUS.DAT", &status, 1);
        dir.WriteRecords("DATA/USER.LST", users.data(), users.size());
    }

    // Runs a program's body to its end, then writes out the log lines still buffered, as the
    // closing of a run does. Answers the exit code.
    template <typename Body>
    int Run(Body body) {
        WriteBoard();
        const int code = RunProgram(body);
        if (Door().Log.NextSlot > 1) RunProgram([] { ForceFlushLog(); });
        return code;
    }

    static void Keys(std::string_view keys) {
        for (char c : keys)
            QueueKey(c == '\x1b' ? kKeyEsc : KeyWordForChar(static_cast<uint8_t>(c)));
    }

    // Screen row y of video memory, trailing blanks removed.
    static std::string Row(int y) {
        std::string s;
        for (int x = 0; x < kScreenColumns; ++x)
            s.push_back(static_cast<char>(ActiveVideoMemory()[(y - 1) * kScreenColumns + x].ch));
        return TrimRight(s);
    }
    static uint8_t RowAttr(int y) { return ActiveVideoMemory()[(y - 1) * kScreenColumns].attr; }

    std::vector<std::string> ListLines() const { return Lines(dir.Read(kList)); }
    std::vector<std::string> LogLines() const { return Lines(dir.Read(kLog)); }
    // The transcript's lines (CR LF ends, as the console writes them).
    std::vector<std::string> ScreenLines() const { return Lines(screen); }
    // How many transcript lines hold text.
    int ScreenCount(std::string_view text) const {
        const auto lines = ScreenLines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // A list as the list builder writes it: its header, then the entries.
    static std::vector<std::string> WithHeader(const std::vector<std::string>& entries) {
        std::vector<std::string> lines = TrashcanHeader(TrashcanCreator::Builder);
        lines.insert(lines.end(), entries.begin(), entries.end());
        return lines;
    }

    ScratchDirectory dir;
    ConfigRecord config{};
    StatusRecord status{};
    std::vector<UserRecord> users;
    std::string screen;
};

}  // namespace trashcan_test
