// What the door's in-process tests share: a run with a test line at COM1 and the dialogue's
// and the dialer's state fresh, and a small board written straight from the records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "callback/dial_screen.h"
#include "callback/dial_state.h"
#include "common/config_record.h"
#include "common/packed_date.h"
#include "common/text.h"
#include "door/exit_handler.h"
#include "door/startup.h"
#include "records/records.h"
#include "terminal/status_bars.h"
#include "terminal/terminal_fixture.h"
#include "terminal/timers.h"

namespace doortest {

using namespace support;
using terminaltest::CallerOnLineTest;
using terminaltest::TerminalTest;

class DoorTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        ResetDialState();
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
