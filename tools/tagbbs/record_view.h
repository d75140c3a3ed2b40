// Shows the board's records the way a SysOp wants to read them: one field a line, numbers in
// decimal, flags as letters and numbers, dates as dates.
#pragma once

#include <string>

#include "records/records.h"

// One user record, decoded. newUserLevel is record 0's SL, which tells new from validated.
std::string DescribeUser(const UserRecord& user, int number, uint8_t newUserLevel);

// The native path of a board file under the board directory (sub is a folder of the layout),
// its name matched ignoring case.
std::string BoardFile(const std::string& dir, const char* sub, const char* name);

// "tagbbs user DIR N": prints user N of the board's USER.LST. Returns the program's exit code.
int ShowUser(const std::string& dir, int number);
// "tagbbs notices DIR N": prints the short messages SHORTMSG.DAT holds for user N.
int ShowNotices(const std::string& dir, int number);
