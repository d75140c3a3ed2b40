// The drawing of video memory through curses: each cell's code page 437 glyph in its PC
// colours, only the cells that changed since the last draw, and the cursor where and as the
// console set it.
#pragma once

#include <cstdint>

// The hardware cursor as the console holds it, 0-based on the screen,
// and the scan lines of its shape. The console hands its source in (console.cpp); without
// one the cursor stays at the top left as an underline.
struct ScreenCursor {
    int x = 0;
    int y = 0;
    uint8_t start = 6;
    uint8_t end = 7;
};
void SetScreenCursorSource(ScreenCursor (*source)());

// The glyph drawn for each byte: a plain character where the terminal could not draw the
// PC's glyph in exactly one column.
void ChooseGlyphs();
// The colour pairs of the PC's colours, in the best model the terminal offers.
void SetUpColours();
// True when video memory or the cursor differs from what the terminal shows.
bool ScreenChanged();
// Draws the cells that changed, then places and shapes the cursor.
void Draw();
