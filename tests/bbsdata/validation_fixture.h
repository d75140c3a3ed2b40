// A small board in a scratch directory for the screening, validation, mail and list tests:
// the door's start directory is current, the board's data files lie in its "data" folder and
// the e-mail area in "mail". The door runs as a local console with a scripted keyboard, a
// fixed clock and the console's text captured.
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
#include "platform/dos/paths.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/testing/hooks.h"
#include "records/records.h"
#include "run/door_state.h"
#include "support/files.h"
#include "support/run_state.h"
#include "support/scratch_directory.h"
#include "terminal/dialogue.h"
#include "terminal/terminal_state.h"

namespace vtest {

// Tuesday 5 January 1993, 14:03:07.
inline constexpr DosDateTime kTestTime{1993, 1, 5, 2, 14, 3, 7, 0};

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    return support::ReadWholeFile(path);
}
inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    support::WriteWholeFile(path, bytes);
}

// Lines joined with CR LF, each ending with one.
inline std::string DosLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The lines of a DOS text file, without their CR LF.
inline std::vector<std::string> ReadDosLines(const std::filesystem::path& path) {
    const std::string text = ReadFileBytes(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

template <typename Record>
void WriteRecords(const std::filesystem::path& path, const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    WriteFileBytes(path, bytes);
}

template <typename Record>
std::vector<Record> ReadRecords(const std::filesystem::path& path) {
    const std::string bytes = ReadFileBytes(path);
    std::vector<Record> records(bytes.size() / sizeof(Record));
    if (!records.empty())
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(Record));
    return records;
}

inline ValidationRecord MakeValidation(char key, uint8_t sl) {
    ValidationRecord v{};
    v.Key = key;
    v.SL = sl;
    v.DSL = static_cast<uint8_t>(sl + 1);
    v.ValueA = static_cast<int16_t>(sl * 10);
    v.ValueB = 7;
    v.ValueC = -3;
    return v;
}

// The caller of every test: user 3, number 404-555-1212.
inline UserRecord MakeCaller() {
    UserRecord u{};
    u.UserName.assign("JQP");
    u.RealName.assign("John Q. Public");
    u.VoicePhone.assign("404-555-1212");
    u.RecordNumber = 3;
    u.SL = 10;
    return u;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace();
        root = scratch_->Path();
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "mail");

        support::ResetRunState();
        ResetTerminalState();
        SetTranscriptCapture(&transcript);
        SetTestClock(kTestTime);

        DoorState& door = Door();
        door.StartDirectory = root.string();
        door.LocalConsole = true;
        door.Baud = 0;
        door.UserNumber = 3;
        door.Arguments = {"2400", "60", "3", "1", "1"};
        door.Status.DataDirPrimary.assign(root.string() + "/data/");
        door.Status.DataDirFallback.assign(root.string() + "/data/");
        door.Status.BbsName.assign("Test Board");
        door.SysOpName.assign("Sam SysOp");
        door.Config.LogFile.assign("VERDEX.LOG");
        door.Config.LogLevel = 1;
        door.Config.TrashcanList.assign("TRASHCAN.FON");
        door.Config.LongDistanceKey = 13;
        door.Caller = MakeCaller();
        door.ValidationKey = 'A';
        door.Validation = MakeValidation('A', 50);

        users = {UserRecord{}, UserRecord{}, UserRecord{}, MakeCaller(), UserRecord{}};
        users[4].RealName.assign("Next User");
        users[4].RecordNumber = 4;
        WriteRecords(DataFile("USER.LST"), users);
        WriteRecords(DataFile("VALIDATE.DAT"),
                     std::vector<ValidationRecord>{MakeValidation('A', 50), MakeValidation('L', 40),
                                                   MakeValidation('P', 60)});
        WriteRecords(DataFile("SHORTMSG.DAT"), std::vector<ShortMessageRecord>{});
        MailBoardRecord general{};
        general.Directory.assign("C:\\NOT\\HERE\\");
        MailBoardRecord email{};
        email.Byte65 = 1;
        email.Byte66 = 1;
        email.Directory.assign(root.string() + "/mail/");
        WriteRecords(DataFile("MBOARDS.DAT"), std::vector<MailBoardRecord>{general, email});
    }

    void TearDown() override {
        support::ResetRunState();
        scratch_.reset();
    }

    std::filesystem::path DataFile(const char* name) const { return root / "data" / name; }
    std::filesystem::path File(const char* name) const { return root / name; }

    void WriteLines(const char* name, const std::vector<std::string>& lines) const {
        WriteFileBytes(File(name), DosLines(lines));
    }

    // Runs body as a door run would; the code it ends with (0 when it just returns). The
    // activity log's buffer is written out afterwards, so its lines can be read back.
    static int Run(const std::function<void()>& body) {
        const int code = RunProgram(body);
        RunProgram([] { ForceFlushLog(); });
        return code;
    }

    // Keys typed by the caller, in order.
    static void Type(std::string_view text) {
        for (char c : text)
            QueueKey(c == '\r' ? kKeyEnter : KeyWordForChar(static_cast<uint8_t>(c)));
    }

    std::string LogText() const { return ReadFileBytes(File("VERDEX.LOG")); }
    UserRecord UserOnDisk(int n) const { return ReadRecords<UserRecord>(DataFile("USER.LST"))[n]; }
    std::vector<ShortMessageRecord> Notices() const {
        return ReadRecords<ShortMessageRecord>(DataFile("SHORTMSG.DAT"));
    }

    std::optional<support::ScratchDirectory> scratch_;
    std::filesystem::path root;
    std::vector<UserRecord> users;
    std::string transcript;
};

}  // namespace vtest
