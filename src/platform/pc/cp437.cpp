// The code page 437 glyph table.
#include "platform/pc/cp437.h"

namespace {

// What the PC's character generator draws for each byte, 16 a row: the control codes
// 0x01..0x1F and 0x7F have glyphs of their own (smileys, card suits, arrows).
// clang-format off
constexpr char32_t kGlyphs[256] = {
    /* 0_ */ U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    /* 1_ */ U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    /* 2_ */ U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    /* 3_ */ U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    /* 4_ */ U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    /* 5_ */ U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    /* 6_ */ U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    /* 7_ */ U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    /* 8_ */ U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    /* 9_ */ U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    /* A_ */ U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    /* B_ */ U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    /* C_ */ U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    /* D_ */ U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    /* E_ */ U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    /* F_ */ U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on
// A glyph left out of the list above would shift every later one.
static_assert(kGlyphs[0x7F] == U'⌂' && kGlyphs[0xB0] == U'░' && kGlyphs[0xC9] == U'╔' &&
              kGlyphs[0xE0] == U'α' && kGlyphs[0xFE] == U'■' && kGlyphs[0xFF] == U'\u00A0');

}  // namespace

// The table has 256 entries and the index is a uint8_t, so no byte can reach past its end.
char32_t Cp437ToUnicode(uint8_t b) {
    return kGlyphs[b];
}

// Printable ASCII maps to itself without a search; anything else is looked up in the glyph table,
// and the lowest matching byte wins. Control characters have no entry under their own code: U+000D
// gives -1, while U'♪' gives 13.
int UnicodeToCp437(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
    // Entry 0 is a space like entry 0x20, so the search leaves it out; a space has already been
    // answered above as 0x20.
    for (int b = 1; b < 256; ++b)
        if (kGlyphs[b] == c) return b;
    return -1;
}

// Writes no terminating zero, so the caller must go by the returned count.
std::size_t EncodeUtf8(char32_t c, char (&out)[kMaxUtf8Glyph]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    // Three bytes carry 4 + 6 + 6 bits: U+2592 becomes E2 96 92. A fifth high bit would spill into
    // the lead byte's marker, hence the limit below U+10000.
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

void AppendCp437Utf8(std::string& out, uint8_t b) {
    char bytes[kMaxUtf8Glyph];
    // Only the counted bytes are appended; the rest of the buffer is uninitialized.
    out.append(bytes, EncodeUtf8(kGlyphs[b], bytes));
}

// Control bytes become glyphs too: a 10 in the text comes out as U'◙', not as a line end.
std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    // A starting guess, not a limit: ASCII takes one byte, box-drawing glyphs three, and the
    // string grows if needed.
    out.reserve(text.size() * 2);
    for (char c : text) AppendCp437Utf8(out, static_cast<uint8_t>(c));
    return out;
}
