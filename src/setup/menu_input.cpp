// Menu keys and line input.
#include "setup/menu_input.h"

#include <string_view>

#include "common/text.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"

namespace {
// Reduces full key codes to their low byte and builds menu keys, choices and typed lines from it.
constexpr char kBackspaceChar = 8;
// The console's line input holds at most this many characters.
constexpr std::size_t kMaxLine = 127;
}  // namespace

char ReadMenuKey() {
    for (;;) {
        const char c = static_cast<char>(ReadKeyFull() & 0xFF);
        if (c != 0) return UpperCase(c);
    }
}

char ReadChoice(std::string_view keys) {
    for (;;) {
        const char c = ReadMenuKey();
        // Letters in keys must be capitals, because c is already upper-cased.
        if (c == kKeyEscChar || keys.find(c) != std::string_view::npos) return c;
    }
}

std::string ReadLineEcho() {
    std::string line;
    for (;;) {
        const char c = static_cast<char>(ReadKeyFull() & 0xFF);
        if (c == kKeyEnterChar) break;
        if (c == kBackspaceChar) {
            if (!line.empty()) {
                line.pop_back();
                // Steps back, blanks the character and steps back again.
                ConsoleWrite("\b \b");
            }
            continue;
        }
        // Enter and Backspace are handled above, so both still work on a full line. The unsigned
        // cast lets characters 128..255 through.
        if (static_cast<unsigned char>(c) < 32 || line.size() >= kMaxLine) continue;
        line.push_back(c);
        ConsoleWrite(c);
    }
    ConsoleWriteLine();
    return line;
}

void WaitForEnter() {
    ReadLineEcho();
}
