// The one-line field editor with which every text setting is typed: a prompt, a field of
// fixed width in its own colour behind it, cursor keys, insert / overwrite and the delete
// keys. It reads the BIOS keyboard so that it sees scan codes, and shows the insert state in
// the hardware cursor's shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/counted_string.h"

// The one character FieldEdit answers with when the SysOp leaves the field with ESC.
constexpr char kFieldEditCancel = 27;

// Insert (true) or overwrite (false). One setting for the whole run, overwrite at start:
// toggling it in one field carries over to the next.
bool& InsertMode();

// Edits one field. The caller places the cursor; the prompt is written there in the colour in
// force and the field of width characters (1..255) follows in attribute. initial may be longer
// than the field: it is then shown and returned whole unless edited. Enter answers the edited
// text, ESC the one-character text holding 27 (and leaves the field blank). On return the
// previous colour is back and the cursor stands at the start of the next line.
std::string FieldEdit(int width, std::string_view prompt, uint8_t attribute,
                      std::string_view initial);
void FieldEdit(CountedString<255>& result, int width, std::string_view prompt, uint8_t attribute,
               std::string_view initial);

// True when a FieldEdit answer is the ESC answer.
inline bool FieldEditCancelled(std::string_view answer) {
    return answer.size() == 1 && answer[0] == kFieldEditCancel;
}

// Cursor shapes: a half block for insert, an underline for overwrite (monochrome cards have
// 14 scan lines to the colour cards' 8).
void SetInsertCursor();
void SetOverwriteCursor();
