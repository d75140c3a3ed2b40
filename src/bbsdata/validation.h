// Validation: the caller's record is raised by a validation record, written back to USER.LST,
// and the caller, the SysOp and the trashcan list are told.
#pragma once

#include <string>
#include <string_view>

#include "records/records.h"

// The SysOp note written into a validated record: "PreVAL| " or "Verdex| ", the confirmed
// number, " " and the date, cut to 30 characters.
std::string ValidationNote(bool preValidated, std::string_view confirmedPhone,
                           std::string_view date);

// The in-memory changes of a validation: levels, letter flags and values from the record, the
// confirmed number as data phone, the optional SysOp note, and the numbered flags merged
// (flags 0..6 of the user cleared, 7..23 kept, then every flag of the record set). Every other
// byte of the user record stays as it was.
void ApplyValidationRecord(UserRecord& user, const ValidationRecord& validation,
                           std::string_view confirmedPhone, const std::string* sysOpNote);

// Validates the caller: record chosen, USER.LST updated, notices, e-mail, trashcan entries
// and the rules download. Ends the run with code 9, 14 or 19 when a step cannot be done.
void ValidateCaller();
