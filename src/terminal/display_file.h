// The SysOp's screens (.MSG plain, .CLR with ANSI colour) and the text codes that fill the
// caller's and the board's data into them, into mail templates and into the mail tag line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr char kCodeDoor = 0x14;    // Ctrl-T: door data
constexpr char kCodeUser = 0x15;    // Ctrl-U: the caller's user record
constexpr char kCodeStatus = 0x13;  // Ctrl-S: the board's status record
constexpr char kCodePause = 0x10;   // Ctrl-P: the paging pause
constexpr char kCodeClear = 0x0C;   // Ctrl-L: clear the caller's screen

// Shows base + ".CLR" (ANSI callers, when it exists) or base + ".MSG" to both sides; nothing
// when the chosen flavour is missing or cannot be opened.
void ShowDisplayFile(std::string_view base);
// The line with every text code replaced, a line feed appended, never over 255 characters.
std::string ExpandMacros(std::string_view text);
// ExpandMacros for a stored message: each inserted value without CR, LF and Ctrl-A, so text
// from a record cannot start a line or a kludge of its own; the line's own text is unchanged.
std::string ExpandMacrosInline(std::string_view text);
