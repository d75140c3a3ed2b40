// Text helpers. Their results are written into logs, lists and message headers, so each one
// does exactly what the PC original did, odd corners included (a digit does not use up the
// capital of a word; padding never cuts).
#include "common/text.h"

namespace {

// Plain range tests keep the result independent of the locale, and code page 437 bytes from 0x80
// up count as neither letter nor digit.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

}  // namespace

char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperCase(c);
    return out;
}

std::string UpperCase(std::string_view text) {
    return UpperText(text);
}

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

std::string ProperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Stays true until a letter has taken the capital, so leading digits and punctuation pass
    // without using it up.
    bool wordStart = true;
    for (char c : text) {
        if (wordStart) {
            out.push_back(UpperCase(c));
            // "o'NEIL" becomes "O'Neil": the apostrophe ends the word. A digit inside a word does
            // not, so "a1B" becomes "A1b".
            if (IsLetter(c)) wordStart = false;
        } else if (!IsLetter(c) && !IsDigit(c)) {
            out.push_back(c);
            wordStart = true;
        } else {
            out.push_back(LowerChar(c));
        }
    }
    return out;
}

std::string RemoveChar(char c, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char t : text)
        if (t != c) out.push_back(t);
    return out;
}

std::string TrimTrailing(char c, std::string_view text) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return std::string(text);
}

std::string PadRight(std::string_view text, int width) {
    std::string out(text);
    // The sign is tested before the cast, since a negative width would turn into a huge unsigned
    // size.
    if (width > 0 && out.size() < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - out.size(), ' ');
    return out;
}

std::string PadLeft(std::string_view text, int width) {
    // Returning early for a text that fills the width also keeps the subtraction below from
    // wrapping around.
    if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return std::string(text);
    return Spaces(static_cast<std::size_t>(width) - text.size()) + std::string(text);
}

std::string CenterIn(std::string_view text, char fill, int width) {
    if (width <= 0 || text.size() >= static_cast<std::size_t>(width)) return std::string(text);
    std::string out(static_cast<std::size_t>(width), fill);
    // Division rounds down: 3 characters in a width of 8 leave 5 fill characters, 2 on the left
    // and 3 on the right.
    std::size_t left = (static_cast<std::size_t>(width) - text.size()) / 2;
    out.replace(left, text.size(), text);
    return out;
}

std::string Center(std::string_view text, int width) {
    return CenterIn(text, ' ', width);
}

std::string IntToText(int32_t value) {
    return std::to_string(value);
}

std::string TwoDigits(uint16_t value) {
    std::string digits = std::to_string(value);
    return value < 10 ? "0" + digits : digits;
}

std::string TextBeforeDot(std::string_view text) {
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return {};
    return std::string(text.substr(0, dot));
}

std::string NameWithoutExtension(std::string_view text) {
    std::size_t dot = text.find('.');
    // A leading dot keeps the whole text, so ".CFG" stays ".CFG" where TextBeforeDot gives an
    // empty one. The first dot counts even within a directory name.
    if (dot == std::string_view::npos || dot == 0) return std::string(text);
    return std::string(text.substr(0, dot));
}

int16_t TextToNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // Compares the sign and steps past it in one go; a second sign then fails the digit test.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty, blank and sign-only texts end here. Trailing blanks are not skipped, so "12 " gives
    // 0.
    if (i == text.size()) return 0;
    int32_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return 0;
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value never exceeds 327689 and cannot overflow. 32768
        // itself passes because "-32768" is valid; the test after the sign is applied rejects it
        // as a positive number.
        if (value > 32768) return 0;
    }
    if (negative) value = -value;
    if (value > 32767) return 0;
    return static_cast<int16_t>(value);
}

std::string FileNameOf(std::string_view path) {
    // Only a backslash separates, so "C:FILE" counts as a bare name. DirectoryOf splits at the
    // same place, and its result followed by this one gives the path back.
    std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string DirectoryOf(std::string_view path) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash + 1));
}

void SetBit(uint16_t& word, int bit) {
    // A bit outside 0..15 leaves the word unchanged.
    if (bit >= 0 && bit <= 15) word = static_cast<uint16_t>(word | (1u << bit));
}

uint8_t Percent(int64_t part, int64_t whole) {
    if (part == 0 || whole == 0) return 0;
    // Working in double avoids the overflow that part * 100 could cause in 64 bits.
    double p = (static_cast<double>(part) / static_cast<double>(whole)) * 100.0;
    if (!(p > 0)) return 0;  // callers pass 0 <= part <= whole; keep the cast defined anyway
    // Converting a double beyond the range of uint8_t is undefined, so the limit comes before the
    // cast.
    if (p >= 255) return 255;
    return static_cast<uint8_t>(p);
}

std::string ShownControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // char may be signed; without this conversion bytes from 0x80 up could compare as negative
        // and land in the first branch.
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20) {
            shown += '^';
            // ESC, 0x1B, becomes "^[" because '@' + 27 is '['. A caret already in the text is not
            // escaped, so the result cannot be turned back with certainty.
            shown += static_cast<char>('@' + b);
        } else if (b == 0x7F) {
            shown += "^?";
        } else if (b >= 0x80 && b <= 0x9F) {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string WithoutLineBreaks(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    // Removed bytes leave no blank behind: "A", CR, LF, "B" becomes "AB".
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\x01') kept += c;
    return kept;
}
