// The 16-bit date of the board's user file: bits 15..9 years since 1900, 8..5 month, 4..0 day.
#pragma once

#include <cstdint>

using PackedDate = uint16_t;

constexpr PackedDate MakePackedDate(int year, int month, int day) {
    return static_cast<PackedDate>(((year - 1900) & 0x7F) << 9 | (month & 0x0F) << 5 |
                                   (day & 0x1F));
}
constexpr int PackedYear(PackedDate d) {
    return 1900 + (d >> 9);
}
constexpr int PackedMonth(PackedDate d) {
    return (d >> 5) & 0x0F;
}
constexpr int PackedDay(PackedDate d) {
    return d & 0x1F;
}
