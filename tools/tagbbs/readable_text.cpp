// Record and message fields shown on the SysOp's terminal: glyphs and ^X, never raw bytes.
#include "tagbbs/readable_text.h"

#include <cstdint>

#include "platform/pc/cp437.h"

std::string Readable(std::string_view field) {
    std::size_t end = field.size();
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
    std::string out;
    for (char c : field.substr(0, end)) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20) {
            out += '^';
            out += static_cast<char>('@' + b);
        } else {
            AppendCp437Utf8(out, b);
        }
    }
    return out;
}
