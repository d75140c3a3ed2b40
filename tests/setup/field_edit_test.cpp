#include "setup/field_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/timing.h"
#include "platform/testing/hooks.h"
#include "setup_fixture.h"

namespace {

// A key word holds the scan code in its high byte and the character in its low one. F1 has no
// character while Ctrl-A carries character 1, so the refusal cases cover both kinds.
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyCtrlA = 0x1E01;

// One edit: the field's starting value and width, the keys, the text it answers with.
struct EditCase {
    const char* name;
    const char* initial;
    int width;
    std::vector<uint16_t> keys;  // Enter is added at the end
    const char* result;
};

uint16_t Ch(char c) {
    return KeyWordForChar(static_cast<uint8_t>(c));
}

// The cursor starts behind the starting value. In the case for the right key, Home and two Rights
// put it behind B, the third Right does nothing, Left returns to B and x gives Ax; a cursor that
// ran on would give ABx. Overwriting does not lengthen the text, so ten characters in a field of 4
// still take an x at the first place but none at the end.
const EditCase kOverwriteCases[] = {
    {"enter alone keeps the value", "ABC", 8, {}, "ABC"},
    {"typing appends at the end", "AB", 8, {Ch('c'), Ch('d')}, "ABcd"},
    {"typing past the width changes nothing", "", 3, {Ch('a'), Ch('b'), Ch('c'), Ch('d')}, "abc"},
    {"home then typing overwrites", "ABCD", 8, {kKeyHome, Ch('x'), Ch('y')}, "xyCD"},
    {"right stops one place after the end",
     "AB",
     8,
     {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyLeft, Ch('x')},
     "Ax"},
    {"left stops at the first place", "AB", 8, {kKeyLeft, kKeyLeft, kKeyLeft, Ch('x')}, "xB"},
    {"end goes behind the last character", "ABC", 8, {kKeyHome, kKeyEnd, Ch('x')}, "ABCx"},
    {"backspace takes the character before the cursor", "ABC", 8, {kKeyBackspace}, "AB"},
    {"backspace at the first place changes nothing", "AB", 8, {kKeyHome, kKeyBackspace}, "AB"},
    {"delete takes the character under the cursor", "ABC", 8, {kKeyHome, kKeyDelete}, "BC"},
    {"delete behind the end changes nothing", "ABC", 8, {kKeyDelete}, "ABC"},
    {"delete on an empty text changes nothing", "", 8, {kKeyDelete}, ""},
    {"a longer value comes back whole", "ABCDEFGHIJ", 4, {}, "ABCDEFGHIJ"},
    {"a longer value takes no more characters", "ABCDEFGHIJ", 4, {Ch('x')}, "ABCDEFGHIJ"},
    {"a longer value is overwritten in the field",
     "ABCDEFGHIJ",
     4,
     {kKeyHome, Ch('x')},
     "xBCDEFGHIJ"},
    {"tab, function, page and control keys are refused",
     "AB",
     8,
     {kKeyTab, kKeyF1, kKeyPgUp, kKeyPgDn, kKeyUp, kKeyCtrlA},
     "AB"},
};

// Inserting lengthens the text, so the width limits it wherever the cursor is. With width 3, A
// becomes xA, then xyA, and z is refused.
const EditCase kInsertCases[] = {
    {"insert in the middle", "ABCD", 8, {kKeyHome, kKeyRight, Ch('x')}, "AxBCD"},
    {"a full field takes nothing", "ABC", 3, {kKeyHome, Ch('x')}, "ABC"},
    {"insert up to the width", "A", 3, {kKeyHome, Ch('x'), Ch('y'), Ch('z')}, "xyA"},
};

class FieldEditTest : public SetupTest {
protected:
    std::string Edit(const EditCase& c) {
        for (uint16_t k : c.keys) Key(k);
        Key(kKeyEnter);
        GotoXY(1, 10);
        return FieldEdit(c.width, "Name : ", 15, c.initial);
    }
};

TEST_F(FieldEditTest, OverwriteKeys) {
    for (const auto& c : kOverwriteCases) {
        ResetConsole();
        InsertMode() = false;
        EXPECT_EQ(Edit(c), c.result) << c.name;
    }
}

TEST_F(FieldEditTest, InsertKeys) {
    for (const auto& c : kInsertCases) {
        ResetConsole();
        InsertMode() = true;
        EXPECT_EQ(Edit(c), c.result) << c.name;
    }
}

TEST_F(FieldEditTest, FieldIsDrawnInItsColourBehindThePrompt) {
    SetTextAttr(0x07);
    GotoXY(3, 10);
    Type("\r");
    EXPECT_EQ(FieldEdit(6, "Path : ", 15, "AB"), "AB");

    // The prompt's 7 characters start at column 3, so the field covers columns 10 to 15 and column
    // 16 is the first one behind it.
    EXPECT_EQ(ScreenText(3, 10, 13), "Path : AB    ");
    EXPECT_EQ(AttrAt(3, 10), 0x07);  // prompt in the colour in force
    EXPECT_EQ(AttrAt(10, 10), 15);   // the field from right behind it ...
    EXPECT_EQ(AttrAt(15, 10), 15);   // ... for its whole width
    EXPECT_EQ(AttrAt(16, 10), 0x07);
    EXPECT_EQ(TextAttr(), 0x07);  // colour restored
    EXPECT_EQ(WhereX(), 1);       // cursor at the start of the next line
    EXPECT_EQ(WhereY(), 11);
}

TEST_F(FieldEditTest, RemovedCharacterLeavesNoGhostOnScreen) {
    GotoXY(1, 5);
    Key(kKeyBackspace);
    Key(kKeyEnter);
    EXPECT_EQ(FieldEdit(8, "> ", 15, "ABC"), "AB");
    EXPECT_EQ(ScreenText(1, 5, 10), "> AB      ");
}

TEST_F(FieldEditTest, EscAnswersTheEscTextAndBlanksTheField) {
    GotoXY(1, 7);
    Type("xy\x1b");
    // The answer is the ESC character alone, without the typed xy or the old AB, so a caller must
    // test for it before storing the text.
    const std::string answer = FieldEdit(8, "> ", 15, "AB");
    EXPECT_EQ(answer, std::string(1, '\x1b'));
    EXPECT_TRUE(FieldEditCancelled(answer));
    EXPECT_EQ(Row(7), ">");
    EXPECT_EQ(AttrAt(3, 7), 15);
}

// Insert pressed in the first edit still holds in the second, where x goes in front of A. Pressed
// again in the third, it switches back and y replaces A.
TEST_F(FieldEditTest, InsertModeCarriesOverToTheNextField) {
    Key(kKeyInsert);
    Key(kKeyEnter);
    EXPECT_EQ(FieldEdit(8, "", 15, "ABC"), "ABC");
    EXPECT_TRUE(InsertMode());

    Key(kKeyHome);
    Type("x\r");
    EXPECT_EQ(FieldEdit(8, "", 15, "ABC"), "xABC");

    Key(kKeyInsert);
    Key(kKeyHome);
    Type("y\r");
    EXPECT_EQ(FieldEdit(8, "", 15, "ABC"), "yBC");
    EXPECT_FALSE(InsertMode());
}

TEST_F(FieldEditTest, CursorShapeShowsTheInsertState) {
    struct ShapeCase {
        uint8_t mode;
        bool insert;
        uint8_t start, end;
    };
    const ShapeCase cases[] = {
        {kColourVideoMode, false, 6, 7},
        {kColourVideoMode, true, 2, 7},
        {kMonoVideoMode, false, 11, 12},
        {kMonoVideoMode, true, 2, 12},
    };
    for (const auto& c : cases) {
        ResetConsole();  // also sets the colour mode, so the mode is chosen after it
        SetBiosVideoMode(c.mode);
        // A shape no case expects, so an editor that left the cursor untouched would fail.
        SetCursorShape(0x20, 0);
        InsertMode() = c.insert;
        Type("\r");
        FieldEdit(4, "", 15, "");
        // The shape stays as the editor left it.
        EXPECT_EQ(CursorShapeStart(), c.start) << int(c.mode) << " insert " << c.insert;
        EXPECT_EQ(CursorShapeEnd(), c.end) << int(c.mode) << " insert " << c.insert;
    }
    // Later tests must not inherit the monochrome mode of the last case.
    SetBiosVideoMode(kColourVideoMode);
}

// The speaker's complaint is a 15 ms tone; the delay hook counts the tones.
TEST_F(FieldEditTest, RefusedKeysBeepAndOthersDoNot) {
    struct BeepCase {
        const char* name;
        bool insert;
        const char* initial;
        int width;
        std::vector<uint16_t> keys;
        int beeps;
    };
    // Having no effect is not the same as being refused: Delete on an empty text and arrows at
    // either end stay silent, while Backspace at the first place beeps. Refusals count per key, so
    // x and y at width 2 give 2.
    const BeepCase cases[] = {
        {"typing past the width", false, "AB", 2, {Ch('x'), Ch('y')}, 2},
        {"typing into a full field in insert mode", true, "AB", 2, {kKeyHome, Ch('x')}, 1},
        {"backspace at the first place", false, "AB", 8, {kKeyHome, kKeyBackspace}, 1},
        {"tab, function, page and control keys",
         false,
         "",
         8,
         {kKeyTab, kKeyF1, kKeyPgUp, kKeyPgDn, kKeyCtrlA},
         5},
        {"delete on an empty text", false, "", 8, {kKeyDelete}, 0},
        {"right past the end, left past the start",
         false,
         "A",
         8,
         {kKeyRight, kKeyRight, kKeyHome, kKeyLeft},
         0},
        {"typing within the width", false, "", 8, {Ch('a'), Ch('b')}, 0},
    };
    int beeps = 0;
    SetDelayHook([&](unsigned ms) {
        if (ms == 15) ++beeps;
    });
    for (const auto& c : cases) {
        ResetConsole();
        InsertMode() = c.insert;
        beeps = 0;
        for (uint16_t k : c.keys) Key(k);
        Key(kKeyEnter);
        FieldEdit(c.width, "", 15, c.initial);
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
    // The hook refers to the local counter, so it has to go before the test returns.
    SetDelayHook(nullptr);
}

TEST_F(FieldEditTest, CountedStringResult) {
    CountedString<255> result;
    Type("ok\r");
    FieldEdit(result, 8, "", 15, "");
    EXPECT_EQ(result.str(), "ok");
}

}  // namespace
