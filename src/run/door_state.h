// The door's one set of per-run globals. Every door Part reads and writes the members it
// needs here; nothing in it is saved, TAG's files are the only state that outlives a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/counted_string.h"
#include "records/records.h"
#include "run/activity_log.h"

// The notice line of the title banner, the log header boxes and the status bars.
inline constexpr std::string_view kNoticeLine = "Phone callback verification for new members";

struct DoorState {
    // Current directory at program start, native, no trailing separator ("/" stays "/").
    std::string StartDirectory;
    // The command line as given (without the program) and the program's full path.
    std::vector<std::string> Arguments;
    std::string ProgramPath;

    uint8_t FileShareMode = 2;     // 0x42 with SHARE loaded, else 2
    uint16_t Baud = 9600;          // caller's baud rate; 0 means a local console
    int16_t MinutesAllowed = 0;    // minutes left on the board, 5..450
    int16_t UserNumber = 0;        // caller's record in USER.LST (record 0 is the first)
    bool AnsiEnabled = false;      // the ANSI parameter was exactly "1"
    uint16_t ComPortNumber = 0;    // COM port 1..4; 0 means a local console
    uint16_t ComResult = 0;        // result of com_install
    bool LocalConsole = false;     // Baud or ComPortNumber is 0
    int32_t StartTime = 0;         // NowSeconds at start-up
    int32_t LastActivity = 0;      // NowSeconds when the current wait for input began
    uint16_t TimeoutSeconds = 60;  // ConfigRecord.TimeoutMinutes * 60

    ConfigRecord Config{};              // the door's configuration
    StatusRecord Status{};              // TAG's system status
    UserRecord Caller{};                // the caller's record (briefly the SysOp's and record 0)
    uint16_t CallerTimeUsedAsRead = 0;  // the caller's TimeUsed as start-up read it
    ValidationRecord Validation{};      // the validation record to apply

    CountedString<36> SysOpName;           // preset "SysOp"
    uint8_t NewUserLevel = 0;              // UserRecord.SL of USER.LST record 0
    uint8_t CallerAge = 0;                 // caller's age in whole years
    char ValidationKey = ' ';              // key of the validation record to apply
    CountedString<18> Phone;               // the number being worked on
    CountedString<18> ConfirmedPhone;      // the number as the caller confirmed it
    bool CallbackAllowed = false;          // the number may be called back
    bool PreValidated = false;             // the caller is on the pre-validation list
    CountedString<255> TrashcanMatchName;  // name on the last trashcan line with the number
    uint8_t TypedPasswordLength = 0;       // characters of the re-login password (Ctrl-T P)
    bool HangUpAtExit = false;             // hang the caller up instead of returning him
    bool MaintenanceMode = false;          // a "/M" run is in progress
    uint16_t LastDosError = 0;             // DOS result of the last directory search or exec
    uint16_t PendingIoError = 0;           // DOS result of the last unexamined file operation

    LogState Log;  // activity-log buffer and error-log flag
};

// The one instance of this process.
DoorState& Door();

// Puts every member back to its preset, as at program start (for tests).
void ResetDoorState();

// The presets of the run order before start-up: BBS name, empty version, "Verdex User ",
// LogFile pointing at the error log in the start directory, and an empty log buffer.
void PresetDoorState();

// Returns PendingIoError and resets it to 0: reading it examines it.
uint16_t TakePendingIoError();
