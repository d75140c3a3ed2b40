// Typing on the scripted local keyboard: text becomes the key words the BIOS would give, with
// "\r" as Enter, "\b" as Backspace and "\x1b" as ESC.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/testing/hooks.h"

namespace support {

inline void TypeKeys(std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\r':
                QueueKey(kKeyEnter);
                break;
            case '\b':
                QueueKey(kKeyBackspace);
                break;
            case '\x1b':
                QueueKey(kKeyEsc);
                break;
            default:
                QueueKey(KeyWordForChar(static_cast<uint8_t>(c)));
        }
    }
}

}  // namespace support
