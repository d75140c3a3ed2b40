// The two text buffers of the PC (colour at B800, monochrome at B000) and the BIOS video
// mode byte that says which one the screen shows.
#include "platform/pc/video.h"

#include <array>

namespace {

using ScreenBuffer = std::array<VideoCell, kScreenCells>;

// Blanks in light grey on black, as the machine starts; constant-initialised, so the
// buffers are ready before any other start-up code runs.
constexpr ScreenBuffer BlankScreen() {
    ScreenBuffer cells{};
    for (VideoCell& cell : cells) cell = VideoCell{' ', 0x07};
    return cells;
}

ScreenBuffer g_colour = BlankScreen();
ScreenBuffer g_mono = BlankScreen();
uint8_t g_videoMode = kColourVideoMode;

}  // namespace

uint8_t BiosVideoMode() {
    return g_videoMode;
}

void SetBiosVideoMode(uint8_t mode) {
    g_videoMode = mode;
}

uint16_t ActiveVideoSegment() {
    return g_videoMode == kMonoVideoMode ? kMonoVideoSegment : kColourVideoSegment;
}

VideoCell* VideoMemory(uint16_t segment) {
    return segment == kMonoVideoSegment ? g_mono.data() : g_colour.data();
}

VideoCell* ActiveVideoMemory() {
    return VideoMemory(ActiveVideoSegment());
}

void PutStatusText(uint8_t x, uint8_t y, uint8_t attr, std::string_view text) {
    VideoCell* cells = ActiveVideoMemory();
    int index = (y - 1) * kScreenColumns + (x - 1);
    for (char c : text) {
        // Cells that would land outside the buffer are dropped instead of written over
        // whatever lies next to it.
        if (index >= kScreenCells) break;
        if (index >= 0) cells[index] = VideoCell{static_cast<uint8_t>(c), attr};
        ++index;
    }
}

// A test hook (platform/testing/hooks.h).
void ResetVideoMemory() {
    g_colour = BlankScreen();
    g_mono = BlankScreen();
    g_videoMode = kColourVideoMode;
}
