// What the door's and the dialogue's in-process tests share: a scratch start directory made
// current, a fresh DoorState, console, video memory and scripted keyboard, a test clock that
// every Delay moves on (so waits cost no real time and time-outs can be reached), a test line
// at COM1 playing the caller, and a small board written straight from the records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "callback/dial_screen.h"
#include "common/config_record.h"
#include "common/packed_date.h"
#include "common/text.h"
#include "door/exit_handler.h"
#include "door/startup.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_config.h"
#include "platform/dos/paths.h"
#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/uart.h"
#include "platform/pc/video.h"
#include "records/records.h"
#include "run/door_state.h"
#include "serial/com.h"
#include "support/com_line.h"
#include "support/files.h"
#include "support/keys.h"
#include "support/scratch_directory.h"
#include "terminal/ansi.h"
#include "terminal/dialogue.h"
#include "terminal/status_bars.h"
#include "terminal/timers.h"

namespace doortest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    return support::ReadWholeFile(path);
}
inline void WriteFile(const fs::path& path, std::string_view bytes) {
    support::WriteWholeFile(path, bytes);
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

class DoorTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace();
        dir_ = scratch_->Path();
        HostConfig host;
        host.SetShare(false);
        UseHostConfig(host);

        ResetDoorState();
        Door().StartDirectory = dir_.string();
        PresetDoorState();
        ResetDialState();
        LineCount() = 0;
        ResetVideoMemory();
        ResetConsole();
        ResetAnsiState();
        UseScriptedKeyboard();
        ClearKeyboard();
        SetTranscriptCapture(&transcript);
        ResetTerminationSignals();

        SetTestClock(TestMorning());
        // Waits cost no real time, but the line keeps up with the door as a fast line would,
        // so the caller sees everything that is sent.
        SetDelayHook([](unsigned ms) {
            AdvanceClock(ms);
            DrainLine();
        });

        line = std::make_shared<TestLine>();
        AttachTestLine(1, line);
    }

    void TearDown() override {
        if (ComPort().open) com_remove();
        SetDelayHook({});
        UseRealClock();
        SetTranscriptCapture(nullptr);
        ClearKeyboard();
        ResetTerminationSignals();
        DetachComChip(1);
        scratch_.reset();
    }

    // Opens COM1 on the test line as the start-up does, for tests of single pieces.
    void OpenLine() {
        Door().ComPortNumber = 1;
        Door().Baud = 57600;
        ASSERT_EQ(com_install(1), kComInstalled);
        com_set_baud(57600);
        com_set_format(0, 1);
    }

    // Waits (in real time) until the transmit ring and the chip have sent everything.
    static void DrainLine() { support::DrainComOutput(std::chrono::seconds(10)); }

    // What the caller has been sent so far, once all of it is out.
    std::string CallerSaw() {
        DrainLine();
        return line->Sent();
    }

    // Runs body as a program run and gives its exit code.
    static int Run(const std::function<void()>& body) { return RunProgram(body); }

    // Types keys on the local keyboard: "\r" Enter, "\b" Backspace, "\x1b" ESC.
    static void Type(std::string_view text) { support::TypeKeys(text); }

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
    std::shared_ptr<TestLine> line;

private:
    std::optional<support::ScratchDirectory> scratch_;
    fs::path dir_;
};

// A caller on line as the status bars and the dialing screen show him: Martin Keller of
// Atlanta at 404-555-1212, 2400 baud, 60 minutes, a three-minute inactivity limit.
class CallerOnLineTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        OpenLine();
        DoorState& door = Door();
        door.Caller.RealName.assign("MARTIN KELLER");
        door.Caller.Location.assign("ATLANTA, GA");
        door.Caller.SL = 10;
        door.Caller.DSL = 12;
        door.UserNumber = 2;
        door.Phone.assign("404-555-1212");
        door.Baud = 2400;
        door.Config.TimeoutMinutes = 3;
        door.Config.DialAttempts = 3;
        door.TimeoutSeconds = 180;
        door.MinutesAllowed = 60;
        door.StartTime = door.LastActivity = NowSeconds();
    }
};

// A small board in the start directory: BBS/STATUS.DAT naming DATA/ (primary) and BBS/
// (fallback), DATA/USER.LST, DATA/VALIDATE.DAT and VRDX100.DAT with the setup's defaults.
struct TestBoard {
    fs::path root;
    ConfigRecord config = DefaultConfig();
    StatusRecord status{};
    std::vector<UserRecord> users;
    std::vector<ValidationRecord> validations;

    static constexpr uint8_t kNewLevel = 10;

    static UserRecord Person(const char* realName, int birthYear, uint8_t sl) {
        UserRecord u{};
        u.UserName.assign(realName);
        u.RealName.assign(realName);
        u.VoicePhone.assign("404-555-1212");
        u.Location.assign("ATLANTA, GA");
        u.BirthDate = MakePackedDate(birthYear, 1, 5);
        u.SL = sl;
        u.DSL = sl;
        return u;
    }
    static ValidationRecord Key(char key) {
        ValidationRecord v{};
        v.Key = static_cast<uint8_t>(key);
        return v;
    }

    explicit TestBoard(fs::path dir) : root(std::move(dir)) {
        config.BbsPath.assign((root / "BBS").string());
        config.LogLevel = 1;
        status.BbsName.assign("The Test Board");
        status.BbsVersion.assign("v2.6c");
        status.DataDirPrimary.assign((root / "DATA").string() + "/");
        status.DataDirFallback.assign((root / "BBS").string() + "/");
        status.SysOpUserNumber = 1;
        users = {Person("NEW USER", 1970, kNewLevel), Person("THE SYSOP", 1960, 255),
                 Person("MARTIN KELLER", 1970, kNewLevel), Person("GRACE OKAFOR", 1958, 50)};
        validations = {Key('K'), Key(static_cast<char>(config.AdultKey))};
    }

    // Writes every file; dataDir chooses where USER.LST and VALIDATE.DAT go.
    void Write(const char* dataDir = "DATA") const {
        fs::create_directories(root / "BBS");
        fs::create_directories(root / "DATA");
        WriteRecords(root / "BBS" / "STATUS.DAT", std::vector<StatusRecord>{status});
        WriteRecords(root / dataDir / "USER.LST", users);
        WriteRecords(root / dataDir / "VALIDATE.DAT", validations);
        WriteRecords(root / "VRDX100.DAT", std::vector<ConfigRecord>{config});
    }
};

}  // namespace doortest
