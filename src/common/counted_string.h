// A text of at most N characters stored the way the records hold it: one length byte
// followed by N character bytes. Bytes behind the length are padding: the board's records
// keep them exactly as read, the system's own writers put 0 there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#pragma pack(push, 1)
template <std::size_t N>
struct CountedString {
    static_assert(N >= 1 && N <= 255);
    uint8_t length = 0;
    char chars[N] = {};

    // The text, cut to the stored length (a corrupt length above N reads as N).
    std::string str() const { return std::string(chars, length > N ? N : length); }
    std::size_t size() const { return length > N ? N : length; }
    bool empty() const { return size() == 0; }

    // Stores a text, cut to N characters; the padding behind it is left as it was.
    void assign_keep(std::string_view text) {
        std::size_t n = text.size() > N ? N : text.size();
        if (n != 0) std::memcpy(chars, text.data(), n);  // an empty view may hold no pointer
        length = static_cast<uint8_t>(n);
    }
    // Stores a text, cut to N characters, and zeroes the padding behind it.
    void assign(std::string_view text) {
        std::memset(chars, 0, N);
        assign_keep(text);
    }
    CountedString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
};
#pragma pack(pop)

static_assert(sizeof(CountedString<40>) == 41);
