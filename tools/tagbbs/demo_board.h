// The demo board: the board's data files and a door directory laid out the way a board with
// the door installed keeps them, so the door, the setup utility and the list builder run
// against it as they would on the real thing.
#pragma once

#include <string>

#include "records/records.h"

// Where everything lies under the board directory DIR. Drive C: of the door directory's
// VRDXHOST.CFG is DIR, so the DOS names kept in the records ("C:\BBS\DATA\") lead here.
inline constexpr const char* kBoardBbsDir = "BBS";            // STATUS.DAT, BbsPath C:\BBS
inline constexpr const char* kBoardDataDir = "BBS/DATA";      // primary data directory
inline constexpr const char* kBoardMailDir = "BBS/MAIL";      // the e-mail area
inline constexpr const char* kBoardDoorDir = "DOORS/VERDEX";  // the door's start directory
inline constexpr const char* kPrimaryDataDos = "C:\\BBS\\DATA\\";
inline constexpr const char* kFallbackDataDos = "C:\\BBS\\";
inline constexpr const char* kMailDos = "C:\\BBS\\MAIL\\";

// The users of USER.LST, by record number.
enum DemoUser : int {
    kDemoTemplate = 0,  // the new-user template: its SL is the new users' level
    kDemoSysOp = 1,
    kDemoNewAdult = 2,      // not yet validated, local number
    kDemoNewChild = 3,      // not yet validated, 12 years old
    kDemoValidated = 4,     // already validated
    kDemoDeleted = 5,       // deleted record (RecordNumber 0)
    kDemoLongDistance = 6,  // not yet validated, number outside the local exchanges
    kDemoUserCount = 7,
};
inline constexpr uint8_t kDemoNewUserLevel = 10;

// The records init writes (also for tests that build their own variations).
UserRecord DemoUserRecord(int number);
StatusRecord DemoStatusRecord();

// Makes the demo board under dir (created when missing; existing demo files are replaced).
// comLine, when not empty, becomes the COM1 line of VRDXHOST.CFG (a device or
// rfc2217://HOST:PORT). False with a reason in error when a file cannot be written.
bool InitDemoBoard(const std::string& dir, const std::string& comLine, std::string& error);

// The layout, the users and their passwords, for the help text.
std::string DemoBoardDescription();
