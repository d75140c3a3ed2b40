// Text-mode video memory of the PC: an 80x25 array of (character, attribute) cells at
// segment B800, or at B000 on a monochrome adapter (BIOS video mode 7). Status rows are
// written straight into it; the console and the local screen renderer read it from here.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenColumns * kScreenRows;

constexpr uint16_t kColourVideoSegment = 0xB800;
constexpr uint16_t kMonoVideoSegment = 0xB000;
constexpr uint8_t kColourVideoMode = 3;  // the mode the machine starts in
constexpr uint8_t kMonoVideoMode = 7;

// One screen cell: a code page 437 character and its PC text attribute
// (bits 0..3 foreground, 4..6 background, 7 blink).
struct VideoCell {
    uint8_t ch;
    uint8_t attr;
};
static_assert(sizeof(VideoCell) == 2);

// The BIOS video mode byte (0040:0049); 7 means the monochrome adapter is active.
uint8_t BiosVideoMode();
void SetBiosVideoMode(uint8_t mode);

// 0xB000 when the BIOS video mode is 7, else 0xB800.
uint16_t ActiveVideoSegment();

// The 80*25 cells (row-major) of the text buffer at 0xB800 or 0xB000; any other
// segment gives the colour buffer. Cell (column x, row y), both from 1, is index
// (y - 1) * 80 + (x - 1).
VideoCell* VideoMemory(uint16_t segment);

// The buffer the screen shows: VideoMemory(ActiveVideoSegment()).
VideoCell* ActiveVideoMemory();

// Writes the text's cells straight into the active video memory from column x, row y
// (1-based) in attribute attr, without moving the cursor; past column 80 it goes on in
// the next row, and whatever would fall beyond row 25 is dropped.
void PutStatusText(uint8_t x, uint8_t y, uint8_t attr, std::string_view text);
