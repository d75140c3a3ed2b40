// The status bars, the seconds clock and the timers, and the dialing screen with its SysOp
// keys. The bars are written straight into video memory on every input poll: they sit
// outside the dialogue's console window, so the dialogue never scrolls them away, and the
// raw cell writes keep a poll a millisecond cheap.
#include "terminal/status_screen.h"

#include <array>
#include <cstring>

#include "common/text.h"
#include "door/door_state.h"
#include "door/exit_codes.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "serial/com.h"
#include "terminal/dialogue.h"

namespace {

constexpr int kColumns = kScreenColumns;
constexpr uint8_t kBarAttr = 0x1F;    // bright white on blue
constexpr uint8_t kTitleAttr = 0x30;  // black on cyan
// The console's attribute when the program starts: light grey on black.
constexpr uint8_t kNormalTextAttr = 0x07;
constexpr std::string_view kTitleText =
    " Verdex v1.01 Standard \"Remote Autovalidation Manager\" for TAG v2.6c";

DialerProc gDialer = nullptr;

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string Num(int32_t value) {
    return IntToText(value);
}

}  // namespace

DialState& Dial() {
    static DialState state;
    return state;
}

void ResetDialState() {
    Dial() = DialState{};
}

uint16_t DayNumber(uint16_t day, uint16_t month, uint16_t year) {
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Days from 1 January of year 1 to 1 January of y, by the leap rule; polled every
    // millisecond, so no loop over the years.
    auto daysBeforeYear = [](int32_t y) {
        const int32_t p = y - 1;
        return p * 365 + p / 4 - p / 100 + p / 400;
    };
    int32_t days = daysBeforeYear(year) - daysBeforeYear(1990);
    if (month >= 1 && month <= 12) {
        days += kDaysBefore[month - 1];
        if (month > 2 && LeapYear(year)) ++days;
    }
    days += day - 1;
    return static_cast<uint16_t>(days);
}

int32_t NowSeconds() {
    DosDateTime now = Now();
    int64_t seconds = int64_t{DayNumber(now.day, now.month, now.year)} * 86400 + now.hour * 3600 +
                      now.minute * 60 + now.second;
    return static_cast<int32_t>(seconds);
}

namespace {

int32_t TimeLeftAt(int32_t now) {
    const DoorState& door = Door();
    return int32_t{door.MinutesAllowed} * 60 + door.StartTime - now;
}

// What the online bars were last built from, and the cells built: a poll whose values are
// unchanged only compares the four rows with video memory and rewrites what differs.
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

void DrawOnlineStatusAt(int32_t now);

}  // namespace

int32_t TimeLeftSeconds() {
    return TimeLeftAt(NowSeconds());
}

int16_t TimeLeftMinutes() {
    return static_cast<int16_t>(TimeLeftSeconds() / 60);
}

void CheckTimers() {
    const DoorState& door = Door();
    // One reading of the clock serves the whole check and the bars.
    const int32_t now = NowSeconds();
    bool expired = now - door.LastActivity > int32_t{door.TimeoutSeconds};
    if (!expired) expired = TimeLeftAt(now) < 1;
    if (expired) {
        // A plain line break: a paging pause here would poll the timers again and never end.
        SendCrLf();
        SendText("\a" + Num(door.Config.TimeoutMinutes) + " Minute Inactivity Timer has expired!");
        Halt(kExitInactivity);
    }
    DrawOnlineStatusAt(now);
}

void DrawOnlineStatus() {
    DrawOnlineStatusAt(NowSeconds());
}

namespace {

void DrawOnlineStatusAt(int32_t now) {
    if (!com_carrier()) Halt(kExitCarrierLost);
    const DoorState& door = Door();
    const UserRecord& caller = door.Caller;
    OnlineBars& bars = Bars();
    const int32_t minutes = TimeLeftAt(now) / 60;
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
        BuildRow(bars.rows[0], kTitleAttr, Center(kTitleText, kColumns));
        BuildRow(bars.rows[1], kTitleAttr, Center(kNoticeLine, kColumns));
    }
    ShowRow(24, bars.rows[2]);
    ShowRow(25, bars.rows[3]);
    ShowRow(1, bars.rows[0]);
    ShowRow(2, bars.rows[1]);
}

}  // namespace

void DrawDialStatus() {
    const DoorState& door = Door();
    const UserRecord& caller = door.Caller;
    std::string who = ProperCase(caller.RealName.str()) + " of " +
                      ProperCase(caller.Location.str()) + " at " + door.Phone.str();
    PutStatusText(1, 23, kBarAttr,
                  PadRight(who, 69) + PadLeft("COM" + Num(door.ComPortNumber) + " ", 11));
    std::string levels = "SL=" + Num(caller.SL) + " DSL=" + Num(caller.DSL) +
                         "  Timeleft = " + Num(TimeLeftMinutes()) + " Minutes";
    std::string attempt =
        "Dialing Attempt " + Num(Dial().Attempt) + " of " + Num(door.Config.DialAttempts) + " ";
    PutStatusText(1, 24, kBarAttr, PadRight(levels, 49) + PadLeft(attempt, 31));
}

void HandleDialKeys() {
    DoorState& door = Door();
    DialState& dial = Dial();
    // Keys are told apart by the byte alone: a function key's leading zero matches nothing
    // and its scan code then acts, so ";", "<", "=", "A" and "B" work as F1, F2, F3, F7, F8.
    while (KeyPressed()) {
        switch (static_cast<uint8_t>(UpperCase(static_cast<char>(ReadKey())))) {
            case 0x3B:
                dial.RecycleRequest = true;
                break;
            case 0x3C:
                door.MinutesAllowed = static_cast<int16_t>(door.MinutesAllowed + 5);
                door.Caller.TimeUsed = static_cast<uint16_t>(door.Caller.TimeUsed - 5);
                DrawDialStatus();
                break;
            case 0x3D:
                door.MinutesAllowed = static_cast<int16_t>(door.MinutesAllowed - 5);
                door.Caller.TimeUsed = static_cast<uint16_t>(door.Caller.TimeUsed + 5);
                DrawDialStatus();
                break;
            case 0x41:
                if (door.Config.DialAttempts > dial.Attempt) --door.Config.DialAttempts;
                break;
            case 0x42:
                if (door.Config.DialAttempts < 255) ++door.Config.DialAttempts;
                break;
            case 0x1B:
                dial.AbortRequest = true;
                ConsoleWrite('\a');
                ConsoleWrite('\a');
                Delay(100);
                ConsoleWrite('\a');
                return;
            default:
                break;
        }
    }
    DrawDialStatus();
}

// ---- The dialing screen image ----------------------------------------------------------------

namespace {

constexpr uint8_t kBack = 0xB1;    // medium shade
constexpr uint8_t kShadow = 0xB0;  // light shade
constexpr uint8_t kSquare = 0xFE;
constexpr uint8_t kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE;
constexpr uint8_t kDouble = 0xCD, kSide = 0xB3, kTitleLeft = 0xB5, kTitleRight = 0xC6;

struct ImageBuilder {
    std::array<uint8_t, kDialScreenImageSize> cells{};

    constexpr void Put(int x, int y, uint8_t ch, uint8_t attr) {
        int i = ((y - 1) * kColumns + (x - 1)) * 2;
        cells[i] = ch;
        cells[i + 1] = attr;
    }
    constexpr void Text(int x, int y, std::string_view s, uint8_t attr) {
        for (char c : s) Put(x++, y, static_cast<uint8_t>(c), attr);
    }
    constexpr void Fill(int x1, int x2, int y, uint8_t ch, uint8_t attr) {
        for (int x = x1; x <= x2; ++x) Put(x, y, ch, attr);
    }
    // A double-topped frame from (x1, y1) to (x2, y2), its inside blank.
    constexpr void Frame(int x1, int y1, int x2, int y2, uint8_t attr) {
        Put(x1, y1, kTopLeft, attr);
        Fill(x1 + 1, x2 - 1, y1, kDouble, attr);
        Put(x2, y1, kTopRight, attr);
        for (int y = y1 + 1; y < y2; ++y) {
            Put(x1, y, kSide, attr);
            Fill(x1 + 1, x2 - 1, y, ' ', attr);
            Put(x2, y, kSide, attr);
        }
        Put(x1, y2, kBottomLeft, attr);
        Fill(x1 + 1, x2 - 1, y2, kDouble, attr);
        Put(x2, y2, kBottomRight, attr);
    }
    // One of the two progress boxes: three rows, its title set into the top edge, a shadow.
    constexpr void ActivityBox(int y, std::string_view title) {
        Frame(6, y, 74, y + 2, 0x47);
        Put(8, y, kTitleLeft, 0x47);
        Put(9, y, ' ', 0x47);
        Text(10, y, title, 0x4E);
        Put(10 + static_cast<int>(title.size()), y, ' ', 0x47);
        Put(11 + static_cast<int>(title.size()), y, kTitleRight, 0x47);
        Put(75, y + 1, kShadow, 0x09);
        Put(75, y + 2, kShadow, 0x09);
        Fill(7, 75, y + 3, kShadow, 0x09);
    }
    // "[KEY]=Description": brackets and "=" black, the key red, the description blue.
    constexpr void Legend(int x, int y, std::string_view key, std::string_view what) {
        Put(x++, y, '[', 0x70);
        Text(x, y, key, 0x74);
        x += static_cast<int>(key.size());
        Put(x++, y, ']', 0x70);
        Put(x++, y, '=', 0x70);
        Text(x, y, what, 0x71);
    }
};

constexpr std::array<uint8_t, kDialScreenImageSize> BuildDialScreen() {
    ImageBuilder b;
    for (int y = 1; y <= 24; ++y) b.Fill(1, kColumns, y, kBack, 0x17);

    b.Frame(4, 2, 76, 4, 0x19);
    b.Text(8, 3, "Verdex", 0x1B);
    b.Text(15, 3, "v1.01 Standard ", 0x1F);
    b.Fill(30, 33, 3, kSquare, 0x1E);
    b.Text(35, 3, "AutoValidation Manager for TAG v2.6c ", 0x1E);
    b.Fill(72, 75, 3, kSquare, 0x1E);
    b.Put(77, 3, kShadow, 0x09);
    b.Put(77, 4, kShadow, 0x09);
    b.Fill(5, 77, 5, kShadow, 0x09);

    b.ActivityBox(7, "Current Activity");
    b.ActivityBox(12, "Modem Feedback");

    b.Frame(6, 18, 75, 21, 0x78);
    b.Legend(7, 19, "F1", "Recycle Modem");
    b.Legend(29, 19, "F2", "More Time");
    b.Legend(47, 19, "F7", "Subtract 1 Dial Attempt");
    b.Legend(7, 20, "ESC", "Abort Verdex");
    b.Legend(29, 20, "F3", "Less Time");
    b.Legend(47, 20, "F8", "Add 1 Dial Attempt");

    b.Fill(1, kColumns, 25, ' ', 0x70);
    std::string_view notice = kNoticeLine;
    b.Text(1 + (kColumns - static_cast<int>(notice.size())) / 2, 25, notice, 0x70);
    b.Put(1, 25, b.cells[(24 * kColumns) * 2], 0x7F);
    return b.cells;
}

constexpr std::array<uint8_t, kDialScreenImageSize> kDialScreen = BuildDialScreen();

}  // namespace

const uint8_t* DialScreenImage() {
    return kDialScreen.data();
}

void SetCallbackDialer(DialerProc dialer) {
    gDialer = dialer;
}

void ShowDialScreen() {
    Window(1, 1, kColumns, 23);
    ClrScr();
    // The active buffer: on a monochrome adapter the screen still shows, if without colour.
    std::memcpy(ActiveVideoMemory(), kDialScreen.data(), kDialScreen.size());
    SetTextAttr(kNormalTextAttr);
    if (gDialer) gDialer();
}
