// Shows the board's e-mail area the way a SysOp's mail reader would: every stored message
// with its header fields decoded and its text as lines.
#pragma once

#include <string>

// One stored message file (its header and text), decoded for reading. number is the
// message number its file name gives, or -1 when the name is not a number.
std::string DescribeStoredMessage(const std::string& bytes, long number);

// The e-mail area's directory under the board directory: the first area of MBOARDS.DAT kept
// as stored messages, its drive mapped to the board directory as the demo board's host
// settings map drive C:. Empty (with a reason in error) when there is none.
std::string MailAreaDirectory(const std::string& dir, std::string& error);

// "tagbbs mail DIR": prints every message of the e-mail area, lowest number first. Returns
// the program's exit code.
int ShowMailArea(const std::string& dir);
