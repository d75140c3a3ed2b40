// Text helpers shared by the three programs. Their results fix the look of every log line,
// list entry, message header and status bar, so they follow the PC originals to the byte.
// Texts are single-byte code page 437; case mapping touches the ASCII letters only. Every
// function returns a new text and leaves its arguments alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "A".."Z" lower-cased; every other byte unchanged.
char LowerChar(char c);
// "a".."z" upper-cased; every other byte unchanged.
char UpperCase(char c);
// Every "a".."z" upper-cased.
std::string UpperText(std::string_view text);
std::string UpperCase(std::string_view text);  // the same as UpperText
// Every "A".."Z" lower-cased.
std::string LowerText(std::string_view text);
// Words capitalised: the first letter of each word upper-cased, the rest lower-cased; a digit
// at the start of a word leaves the capital for the next letter ("3RD" -> "3Rd").
std::string ProperCase(std::string_view text);
// The text with every occurrence of c removed.
std::string RemoveChar(char c, std::string_view text);
// The text with c removed from its end for as long as it is the last character.
std::string TrimTrailing(char c, std::string_view text);
// The text with its control bytes shown: C0, CR, LF and ESC as "^X", DEL as "^?", the C1 bytes
// 0x80..0x9F as "\xNN". For text from records and callers on its way into a log.
std::string ShownControls(std::string_view text);
// The text with CR, LF and Ctrl-A removed, so it cannot start a line or a kludge of its own.
std::string WithoutLineBreaks(std::string_view text);
// The text followed by spaces up to width characters; never cut.
std::string PadRight(std::string_view text, int width);
// Spaces followed by the text, up to width characters; never cut.
std::string PadLeft(std::string_view text, int width);
// The text centred in width fill characters, the odd one on the right; never cut.
std::string CenterIn(std::string_view text, char fill, int width);
// CenterIn with spaces.
std::string Center(std::string_view text, int width);
// Decimal, no leading zeros, blanks or plus sign; "-" for negatives.
std::string IntToText(int32_t value);
// Decimal with a "0" in front of a single digit ("07", "12", "123").
std::string TwoDigits(uint16_t value);
// The characters before the first "."; empty when there is none.
std::string TextBeforeDot(std::string_view text);
// The characters before the first "." when it stands at position 2 or later; else the text.
std::string NameWithoutExtension(std::string_view text);
// The decimal value as a signed 16-bit number; 0 when the text is not a valid number.
int16_t TextToNumber(std::string_view text);
// The characters after the last backslash; the whole path when it has none.
std::string FileNameOf(std::string_view path);
// The characters up to and including the last backslash.
std::string DirectoryOf(std::string_view path);
// Sets bit 0..15 of word.
void SetBit(uint16_t& word, int bit);
// part / whole x 100, truncated, 0..100; 0 for a zero part (no division made).
uint8_t Percent(int64_t part, int64_t whole);
