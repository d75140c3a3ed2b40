// Finding and using the board's data files. STATUS.DAT lies in the configured board path; the
// other files lie in one of the two data directories STATUS.DAT names. The operations take the
// status record and the DOS open mode they need, so the door and the list builder share them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "records/records.h"

enum class TagFile { User, Validation, MessageAreas, ShortMessages };

// Exit codes these operations end the run with.
constexpr int kStatusFileFailed = 3;
constexpr int kUserFileFailed = 4;
constexpr int kValidationFileFailed = 5;

// The DOS name to open for a board file: from the primary data directory when the file is
// there, else from the fallback one. For the message areas, empty when neither has it.
std::string LocateTagFile(const StatusRecord& status, TagFile file);

// Ends the run with code for a board file located by LocateTagFile that is not there or cannot
// be opened, noting for the host which data directory of STATUS.DAT named it.
[[noreturn]] void HaltOnTagFile(int code, const StatusRecord& status, const std::string& located);

// The DOS name of STATUS.DAT under the configured board path.
std::string StatusFileName(const ConfigRecord& config);

// Reads STATUS.DAT into status; any failure (missing, open, seek, read, close) ends the run
// with code 3.
void LoadStatus(const ConfigRecord& config, StatusRecord& status, uint8_t shareMode);

// Reads user record n into buffer and returns its UserName. An open or seek failure ends the
// run with code 4; a failed read takes the run-time error path.
std::string ReadUserName(const StatusRecord& status, int16_t recordNumber, UserRecord& buffer,
                         uint8_t shareMode);

// Writes the door's changes to the caller's record back, as record userNumber of the user
// file: under a lock on that record's bytes the record is read again, change is made to what
// the file holds now, and the record is written. Another node's change to the rest of the
// record stays. record gets the record as written. Returns the DOS error (0 on success); the
// caller reports a failure.
uint16_t UpdateCallerRecord(const StatusRecord& status, int16_t userNumber, uint8_t shareMode,
                            const std::function<void(UserRecord&)>& change, UserRecord& record);

// Scans the validation file from its first record for one whose Key equals key upper-cased;
// true when found, the record left in found. A failed open ends the run with code 5; a record
// that cannot be read answers false.
bool FindValidationKey(const StatusRecord& status, char key, ValidationRecord& found,
                       uint8_t shareMode);

// The e-mail area's directory (at most 79 characters): the first message area with bytes 65
// and 66 both 1. Empty when there is no MBOARDS.DAT or no such area. A read error takes the
// run-time error path.
std::string FindMailDirectory(const StatusRecord& status, uint8_t shareMode);

// Appends one notice for a user to the short-message file, the text cut to 160 characters.
// False when the file cannot be opened (a missing file, say) or the close fails; a failed seek
// or write takes the run-time error path.
bool AppendShortMessage(const StatusRecord& status, int16_t userNumber, std::string_view text,
                        uint8_t shareMode);
