// The online status bars. They are rebuilt only when a value they show changes, and on every
// poll compared with video memory, so a poll stays a millisecond cheap.
#include "terminal/status_bars.h"

#include <array>
#include <cstring>
#include <string>

#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/pc/video.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "terminal/timers.h"

namespace {

constexpr int kColumns = kScreenColumns;
constexpr uint8_t kBarAttr = kStatusBarAttr;
constexpr uint8_t kTitleAttr = 0x30;  // black on cyan

std::string Num(int32_t value) {
    return IntToText(value);
}

struct OnlineBars {
    bool built = false;
    std::string name;
    int32_t user = 0, sl = 0, dsl = 0, minutes = 0, port = 0, baud = 0;
    std::string phone;
    std::array<std::array<VideoCell, kColumns>, 4> rows{};
};

OnlineBars& Bars() {
    static OnlineBars bars;
    return bars;
}

void BuildRow(std::array<VideoCell, kColumns>& row, uint8_t attr, std::string_view text) {
    for (int x = 0; x < kColumns; ++x) {
        row[x].ch = x < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[x]) : ' ';
        row[x].attr = attr;
    }
}

// Writes one built row into video memory unless it is there already. Every bar text is at
// least 80 characters; what a longer one would spill into the next row is overwritten there
// by that row's own bar, so cutting it at the row's end shows the same.
void ShowRow(int y, const std::array<VideoCell, kColumns>& row) {
    VideoCell* cells = ActiveVideoMemory() + (y - 1) * kColumns;
    if (std::memcmp(cells, row.data(), sizeof row) != 0) std::memcpy(cells, row.data(), sizeof row);
}

}  // namespace

void DrawOnlineStatus() {
    DrawOnlineStatusAt(NowSeconds());
}

void DrawOnlineStatusAt(int32_t now) {
    if (!com_carrier()) Halt(kExitCarrierLost);
    const DoorState& door = Door();
    const UserRecord& caller = door.Caller;
    OnlineBars& bars = Bars();
    const int32_t minutes = TimeLeftSecondsAt(now) / 60;
    const std::string_view name(caller.RealName.chars, caller.RealName.size());
    const std::string_view phone(door.Phone.chars, door.Phone.size());
    if (!bars.built || bars.name != name || bars.user != door.UserNumber || bars.sl != caller.SL ||
        bars.dsl != caller.DSL || bars.minutes != minutes || bars.port != door.ComPortNumber ||
        bars.baud != door.Baud || bars.phone != phone) {
        bars.built = true;
        bars.name = name;
        bars.user = door.UserNumber;
        bars.sl = caller.SL;
        bars.dsl = caller.DSL;
        bars.minutes = minutes;
        bars.port = door.ComPortNumber;
        bars.baud = door.Baud;
        bars.phone = phone;
        std::string who = ProperCase(name) + " #" + Num(door.UserNumber) +
                          "  SL=" + Num(caller.SL) + " DSL=" + Num(caller.DSL);
        BuildRow(bars.rows[2], kBarAttr,
                 PadRight(who, 44) + PadLeft("Calling from: " + bars.phone, 36));
        std::string left = "Online Time Left : " + Num(minutes) + " Minutes ";
        std::string line =
            "Connected on COM" + Num(door.ComPortNumber) + " at " + Num(door.Baud) + " Baud";
        BuildRow(bars.rows[3], kBarAttr, PadRight(left, 31) + PadLeft(line, 49));
        BuildRow(bars.rows[0], kTitleAttr, Center(kStatusTitleText, kColumns));
        BuildRow(bars.rows[1], kTitleAttr, Center(kNoticeLine, kColumns));
    }
    ShowRow(24, bars.rows[2]);
    ShowRow(25, bars.rows[3]);
    ShowRow(1, bars.rows[0]);
    ShowRow(2, bars.rows[1]);
}
