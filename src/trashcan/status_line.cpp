// The progress line of the trashcan programs. It lives in screen row 25, below the scrolling
// window, and is written straight into video memory so that drawing it for every record
// neither moves the cursor nor scrolls the window.
#include "trashcan/status_line.h"

#include "common/text.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/video.h"

std::string StatusLineText(int processed, int total, std::string_view keys) {
    return PadRight(
               " Record " + IntToText(processed) + " of " + IntToText(total) + std::string(9, ' '),
               31) +
           PadRight(" " + IntToText(Percent(processed, total)) + "% Complete", 15) +
           PadLeft(keys, 34);
}

void StatusLine(int processed, int total, std::string_view keys, uint8_t attr) {
    WriteScreenRow(kScreenRows, StatusLineText(processed, total, keys), attr);
}

void WriteScreenRow(int row, std::string_view text, uint8_t attr) {
    if (row < 1 || row > kScreenRows) return;
    // A wide count pushes the line past 80 columns; the row holds what fits, and nothing
    // spills into the row below.
    PutStatusText(1, static_cast<uint8_t>(row), attr, text.substr(0, kScreenColumns));
}

namespace {
constexpr uint8_t kTitleAttr = 0x31;
constexpr uint8_t kColumnHeaderAttr = 0x70;
constexpr uint8_t kWindowAttr = 0x0F;
}  // namespace

void ShowListScreen(std::string_view title, std::string_view subtitle, std::string_view columns) {
    Window(1, 1, kScreenColumns, kScreenRows);
    ClrScr();
    SetTextAttr(kTitleAttr);
    ConsoleWriteLine(Center(title, 79));
    ConsoleWriteLine(Center(subtitle, 79));
    SetTextAttr(kColumnHeaderAttr);
    ConsoleWriteLine(Center(columns, 79));
    SetTextAttr(kWindowAttr);
    // Row 25 stays outside the window: it belongs to the progress line.
    Window(1, 4, kScreenColumns, kScreenRows - 1);
    ViewingPause(1000);
}

void ViewingPause(unsigned ms) {
    if (LocalScreenAttached()) Delay(ms);
}
