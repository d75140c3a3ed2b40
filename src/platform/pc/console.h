// The PC text console: a text window on the 80x25 screen with its cursor, current text
// attribute and hardware cursor shape, writing characters into the active video memory.
// Positions are 1-based; GotoXY, WhereX and WhereY are relative to the window.
//
// The local screen: when standard output is a terminal, AttachLocalScreen draws video
// memory there (code page 437 glyphs, the 16 PC colours, blink, the cursor). Otherwise
// nothing is drawn, and every byte written through the console goes to standard output
// as UTF-8 (a transcript of the local screen; cells written straight into video memory
// are not in it). The transcript reads line by line: where the console writes somewhere
// its text did not lead to (another row, back over the row, the row after a wrap), a
// line end is put in before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The local screen (AttachLocalScreen, RefreshLocalScreen, ...) is drawn by the renderer.
#include "platform/pc/renderer.h"

// Sets the text window (absolute columns x1..x2, rows y1..y2) and homes the cursor in
// it; bounds outside the screen or reversed are ignored.
void Window(int x1, int y1, int x2, int y2);
// Window bounds, absolute and 1-based.
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

// Fills the window with blanks in the current attribute and homes the cursor.
void ClrScr();
// Blanks from the cursor to the window's right edge in the current attribute.
void ClrEol();
// Moves the cursor to column x, row y of the window; a position outside it is ignored.
void GotoXY(int x, int y);
// The cursor's column and row in the window.
int WhereX();
int WhereY();

// The attribute new characters and blanks are written in (starts as 0x07).
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// Inserts a blank line at the cursor row; the window's lines below move down.
void InsLine();
// Deletes the cursor row; the window's lines below move up, a blank line comes in.
void DelLine();

// Writes one byte as the console does: BEL rings the bell, BS moves one column left
// (not past the window's left edge), CR goes to column 1, LF one row down (scrolling the
// window at its bottom); every other byte is shown as its glyph in the current attribute
// and advances the cursor, wrapping at the window's right edge.
void ConsoleWrite(char c);
void ConsoleWrite(std::string_view text);
// The text, then CR LF.
void ConsoleWriteLine(std::string_view text = {});

// Hardware cursor shape (BIOS int 10h function 01h): scan lines start..end. A start
// above the end, or with bit 5 set, hides the cursor. Starts as 6..7, the underline.
void SetCursorShape(uint8_t start, uint8_t end);
uint8_t CursorShapeStart();
uint8_t CursorShapeEnd();

// Inside the platform: the window, cursor, attribute and cursor shape as at start (the test
// hooks' ResetConsole, which clears video memory too).
void ForgetConsoleState();
