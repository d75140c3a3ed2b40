// How the board stand-in shows a text field from a record or a message on the SysOp's terminal.
#pragma once

#include <string>
#include <string_view>

// The field as it reads: trailing blanks and NULs dropped, control characters as ^X, the rest
// as its code page 437 glyph in UTF-8, so no byte of a record reaches the terminal raw.
std::string Readable(std::string_view field);
