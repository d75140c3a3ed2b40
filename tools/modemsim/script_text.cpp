// Words, quotes and escapes of the modem's text files.
#include "modemsim/script_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace modemsim {

namespace {

// Turns file text into lines, lines into words, and raw bytes into text that a log can show.
// ReadWholeFile gives the bytes unchanged, TextLines cuts such a text into lines, and SplitWords
// takes one line at a time, calling HexValue for its \x escapes. HexValue gives 0 to 15, or -1 for
// anything that is not a hex digit. The functions share no state; the two that can fail return
// false and set error only then.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(uint8_t(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// A quote neither starts nor ends a word, only a blank outside quotes does: ab"c d"e is the one
// word "abc de". On false, words still holds the words finished before the bad one, so check the
// result first.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return true;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    word += c;
                    continue;
                }
                // A backslash as the last character leaves closed false, so it is reported as an
                // unclosed quote.
                if (i >= line.size()) break;
                const char e = line[i++];
                switch (e) {
                    case 'r':
                        word += '\r';
                        break;
                    case 'n':
                        word += '\n';
                        break;
                    case 't':
                        word += '\t';
                        break;
                    case 'e':
                        word += '\x1b';
                        break;
                    case '0':
                        // The string counts its length, so the NUL is kept; reading the word
                        // through c_str() would cut it here.
                        word += '\0';
                        break;
                    case '\\':
                        word += '\\';
                        break;
                    case '"':
                        word += '"';
                        break;
                    case 'x': {
                        // Each digit's position is checked before it is read, so a line ending in
                        // \x4 gives -1 for lo and not a read past the end. For \x41 the result is
                        // 4 * 16 + 1 = 65, the letter A.
                        const int hi = i < line.size() ? HexValue(line[i]) : -1;
                        const int lo = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
                        if (hi < 0 || lo < 0) {
                            error = "\\x needs two hex digits";
                            return false;
                        }
                        word += char(hi * 16 + lo);
                        i += 2;
                        break;
                    }
                    default:
                        error = std::string("unknown escape \\") + e;
                        return false;
                }
            }
            if (!closed) {
                error = "unclosed quote";
                return false;
            }
        }
        // Pushed even when empty, so "" in a line counts as a word of its own.
        words.push_back(std::move(word));
    }
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text = all.str();
    return true;
}

std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without LF runs to the end of the text. A final LF adds no empty line: "a\n"
        // gives one line, "a\n\nb" gives three.
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string DigitsOf(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

std::string Printable(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Unsigned first, since a plain char may be negative: byte 0xE9 must print as \xE9 and not
        // as a sign-extended int.
        const uint8_t c = uint8_t(ch);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            // Doubled, so that a backslash followed by r in the data differs from a real CR in the
            // log.
            out += "\\\\";
        } else if (c >= 32 && c <= 126) {
            out += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace modemsim
