// Reading the modem's small text files (phone book, caller scripts): lines, words and quoted
// texts with escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

// Splits a line into words at blanks. A double-quoted part belongs to its word and may hold
// blanks and the escapes \r \n \t \e (ESC) \0 \\ \" and \xHH. False with error on a bad escape
// or an unclosed quote.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error);

// The whole of a file; false with error when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error);

// The lines of a text (LF or CR LF ends), without their ends.
std::vector<std::string> TextLines(std::string_view text);

// Only the digits of a text: "1 (555) 123-4567" becomes "15551234567".
std::string DigitsOf(std::string_view text);

// The text with bytes outside 32..126 shown as \r, \n or \xHH, for the log.
std::string Printable(std::string_view bytes);

}  // namespace modemsim
