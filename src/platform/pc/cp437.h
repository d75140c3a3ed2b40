// Code page 437, the PC's character set, as Unicode: every byte has a glyph on the PC
// screen, the control codes 0x01..0x1F and 0x7F included (smileys, card suits, arrows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character the PC shows for byte b (0x00 shows as a blank).
char32_t Cp437ToUnicode(uint8_t b);

// The byte whose glyph is c, or -1 when code page 437 has no such glyph (typed text
// arrives as Unicode and is kept as the PC would have it). 0x00 is never answered.
int UnicodeToCp437(char32_t c);

// The most bytes a glyph takes in UTF-8: every one lies below U+10000.
inline constexpr std::size_t kMaxUtf8Glyph = 3;

// Writes the UTF-8 form of c (below U+10000) into out and answers how many bytes it took.
// It allocates nothing, so the screen's restore after a fatal signal may use it.
std::size_t EncodeUtf8(char32_t c, char (&out)[kMaxUtf8Glyph]);

// Appends the UTF-8 form of byte b's glyph.
void AppendCp437Utf8(std::string& out, uint8_t b);

// A code page 437 text as UTF-8, every byte as its glyph.
std::string Cp437ToUtf8(std::string_view text);
