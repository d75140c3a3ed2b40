// The field editor. The working text lives in a std::string kept within 255 characters, the
// most a counted string can hold; pos is 1-based as the SysOp sees it, 1..length+1.
#include "setup/field_edit.h"

#include <algorithm>

#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace {

// Edits one line of text in place. FieldEdit writes the prompt, takes the cursor position behind
// it as the field's origin, then repeats one cycle: draw the text, place the cursor, read a key,
// change the text. The helpers share one Field and index its text with pos - 1, so each key must
// leave pos within its range. The insert setting is the one state that outlives a call.
constexpr std::size_t kMaxText = 255;
constexpr uint8_t kMonochromeMode = 7;

// The speaker's short complaint at a key the field cannot take.
void FieldBeep() {
    Beep(450, 15);
}

bool Monochrome() {
    return BiosVideoMode() == kMonochromeMode;
}

struct Field {
    std::string text;
    std::size_t pos = 1;  // 1-based
    int x = 1;            // origin, window-relative
    int y = 1;
    int width = 1;
};

void Blank(const Field& f) {
    GotoXY(f.x, f.y);
    ConsoleWrite(std::string(static_cast<std::size_t>(f.width), ' '));
    GotoXY(f.x, f.y);
}

// A removed character leaves one cell behind the shorter text; the space blanks it.
void RemoveAt(Field& f, std::size_t pos) {
    f.text.erase(pos - 1, 1);
    GotoXY(f.x, f.y);
    ConsoleWrite(f.text);
    ConsoleWrite(' ');
}

// The two modes refuse at different limits. Insert beeps once the text fills the width, wherever
// the cursor is; overwrite beeps only with the cursor beyond the width. With width 8 and a
// 10-character initial text, position 3 can be overwritten, but nothing can be inserted.
void Type(Field& f, char c) {
    const std::size_t width = static_cast<std::size_t>(f.width);
    if (InsertMode()) {
        if (f.text.size() >= width) return FieldBeep();
        f.text.insert(f.pos - 1, 1, c);
        ++f.pos;
        return;
    }
    if (f.pos > width) return FieldBeep();
    // Behind the last character there is nothing to replace, so the character is appended;
    // indexing there would write past the text.
    if (f.pos == f.text.size() + 1)
        f.text.push_back(c);
    else
        f.text[f.pos - 1] = c;
    ++f.pos;
}

}  // namespace

bool& InsertMode() {
    static bool insert = false;
    return insert;
}

void SetInsertCursor() {
    if (Monochrome())
        SetCursorShape(2, 12);
    else
        SetCursorShape(2, 7);
}

void SetOverwriteCursor() {
    if (Monochrome())
        SetCursorShape(11, 12);
    else
        SetCursorShape(6, 7);
}

std::string FieldEdit(int width, std::string_view prompt, uint8_t attribute,
                      std::string_view initial) {
    Field f;
    f.text.assign(initial.substr(0, std::min(initial.size(), kMaxText)));
    // The lower bound keeps the casts of width to size_t from turning a negative number into a
    // huge one.
    f.width = std::clamp(width, 1, static_cast<int>(kMaxText));
    const uint8_t savedAttr = TextAttr();

    ConsoleWrite(prompt);
    SetTextAttr(attribute);
    // The origin can only be read once the prompt is out, and before Blank moves the cursor.
    f.x = WhereX();
    f.y = WhereY();
    Blank(f);
    f.pos = f.text.size() + 1;

    std::string result;
    bool done = false;
    while (!done) {
        GotoXY(f.x, f.y);
        ConsoleWrite(f.text);
        GotoXY(f.x + static_cast<int>(f.pos) - 1, f.y);
        if (InsertMode())
            SetInsertCursor();
        else
            SetOverwriteCursor();

        const uint16_t key = ReadKeyFull();
        switch (key) {
            case kKeyInsert:
                InsertMode() = !InsertMode();
                break;
            case kKeyDelete:
                if (!f.text.empty() && f.pos <= f.text.size()) RemoveAt(f, f.pos);
                break;
            case kKeyEnter:
                result = f.text;
                done = true;
                break;
            case kKeyBackspace:
                if (f.pos > 1) {
                    // Stepping back first makes pos name the character left of the cursor: in
                    // "ABC" with pos 4 it becomes 3 and C goes.
                    --f.pos;
                    RemoveAt(f, f.pos);
                } else {
                    FieldBeep();
                }
                break;
            case kKeyEsc:
                // Typing cannot produce this answer, because codes below 32 are refused in the
                // default branch.
                result.assign(1, kFieldEditCancel);
                Blank(f);
                f.text.clear();
                done = true;
                break;
            case kKeyLeft:
                if (f.pos > 1) --f.pos;
                break;
            case kKeyRight:
                if (f.pos <= f.text.size()) ++f.pos;
                break;
            case kKeyHome:
                f.pos = 1;
                break;
            case kKeyEnd:
                f.pos = f.text.size() + 1;
                break;
            default: {
                // Going through unsigned char keeps codes 128 to 255 positive, so they pass the
                // test below instead of beeping.
                const auto c = static_cast<unsigned char>(key & 0xFF);
                if (c >= 32)
                    Type(f, static_cast<char>(c));
                else
                    FieldBeep();
                break;
            }
        }
    }

    SetTextAttr(savedAttr);
    ConsoleWriteLine();
    return result;
}

void FieldEdit(CountedString<255>& result, int width, std::string_view prompt, uint8_t attribute,
               std::string_view initial) {
    result.assign(FieldEdit(width, prompt, attribute, initial));
}
