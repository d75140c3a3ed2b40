// The dialing screen: its fixed 80x25 image, the two status rows under it, and the SysOp keys
// that change the dialer's state while it runs.
#include "callback/dial_screen.h"

#include <array>
#include <cstring>
#include <string>

#include "common/text.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "run/door_state.h"
#include "terminal/status_bars.h"
#include "terminal/timers.h"

namespace {

constexpr int kColumns = kScreenColumns;
constexpr uint8_t kBarAttr = kStatusBarAttr;
// The console's attribute when the program starts: light grey on black.
constexpr uint8_t kNormalTextAttr = 0x07;

DialerProc g_dialer = nullptr;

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
            case Scan::F1:
                dial.RecycleRequest = true;
                break;
            case Scan::F2:
                door.MinutesAllowed = static_cast<int16_t>(door.MinutesAllowed + 5);
                door.Caller.TimeUsed = static_cast<uint16_t>(door.Caller.TimeUsed - 5);
                DrawDialStatus();
                break;
            case Scan::F3:
                door.MinutesAllowed = static_cast<int16_t>(door.MinutesAllowed - 5);
                door.Caller.TimeUsed = static_cast<uint16_t>(door.Caller.TimeUsed + 5);
                DrawDialStatus();
                break;
            case Scan::F7:
                if (door.Config.DialAttempts > dial.Attempt) --door.Config.DialAttempts;
                break;
            case Scan::F8:
                if (door.Config.DialAttempts < 255) ++door.Config.DialAttempts;
                break;
            case kCharEsc:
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
    g_dialer = dialer;
}

void ShowDialScreen() {
    Window(1, 1, kColumns, 23);
    ClrScr();
    // The active buffer: on a monochrome adapter the screen still shows, if without colour.
    std::memcpy(ActiveVideoMemory(), kDialScreen.data(), kDialScreen.size());
    SetTextAttr(kNormalTextAttr);
    if (g_dialer) g_dialer();
}
