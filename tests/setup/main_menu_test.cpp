#include "setup/main_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/testing/hooks.h"
#include "setup/setup.h"
#include "setup_fixture.h"

namespace {

std::string Bytes(const ConfigRecord& c) {
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
}

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MainMenuTest : public SetupTest {
protected:
    // Runs the whole utility on the queued keys (the end of the keys reads as ESC).
    int Run(std::string_view keys) {
        Type(keys);
        return RunProgram([] { RunSetup(); });
    }
    std::string Saved() const { return FileBytes(dir.Native("VRDX100.DAT")); }
    ConfigRecord SavedRecord() const {
        ConfigRecord c{};
        const std::string bytes = Saved();
        EXPECT_EQ(bytes.size(), sizeof c);
        // The size check does not stop the test, so the copy is limited to what was read and the
        // rest stays zero.
        std::memcpy(static_cast<void*>(&c), bytes.data(), std::min(bytes.size(), sizeof c));
        return c;
    }
    void Store(const ConfigRecord& c) const {
        std::ofstream(dir.Native("VRDX100.DAT"), std::ios::binary) << Bytes(c);
    }
    // The main screen as it shows c.
    void Draw(const ConfigRecord& c) {
        ResetConsole();
        DrawMainScreen(c);
    }
    // The value behind the item's label: labels are 25 characters, in column 1 or 40; rows 3
    // to 8 hold two items each.
    std::string Shown(char item) {
        // Values start 25 places after their label, at column 26 or 65. In the two-item rows the
        // left value is read for 14 places, up to column 39, so that it does not take in the next
        // label; further down it may run to column 80.
        const std::string label{'[', item, ']'};
        for (int y = 3; y <= 22; ++y) {
            std::string s;
            if (ScreenText(1, y, 3) == label)
                s = ScreenText(26, y, y <= 8 ? 14 : 55);
            else if (ScreenText(40, y, 3) == label)
                s = ScreenText(65, y, 16);
            else
                continue;
            // For an all-blank value the search gives npos, and npos + 1 is 0, so the whole string
            // goes and the value reads as empty.
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        }
        // Differs from the empty string, which is a valid value, as for item O.
        return "<no item>";
    }

    ScratchDirectory dir;
};

TEST_F(MainMenuTest, FirstRunCreatesTheDefaultsAndShowsThem) {
    EXPECT_EQ(Run("\x1b"), 0);
    EXPECT_EQ(Saved(), Bytes(DefaultConfig()));

    Draw(DefaultConfig());
    // H, U and V read Disabled although the record holds a protocol and two names, because
    // RulesDownload is off by default.
    const std::vector<std::pair<char, const char*>> shown = {
        {'B', "05"},           {'C', "01"},         {'D', "03"},
        {'E', "Yes"},          {'F', "Yes"},        {'G', "No"},
        {'H', "Disabled"},     {'I', "No"},         {'J', "Yes"},
        {'K', "Never"},        {'L', "Disabled"},   {'M', "Yes"},
        {'N', "C:\\BBS"},      {'O', ""},           {'P', "VRDXOPEN"},
        {'Q', "NOTLOCAL"},     {'R', "OKAY2VAL"},   {'S', "AFTERVAL"},
        {'T', "TRASHFON"},     {'U', "Disabled"},   {'V', "Disabled"},
        {'W', "VRDXTRSH.FON"}, {'X', "VERDEX.LOG"}, {'Y', "03 - Complete Logging [DEBUG]"},
    };
    for (const auto& [item, value] : shown) EXPECT_EQ(Shown(item), value) << item;
}

TEST_F(MainMenuTest, ScreenLayout) {
    Draw(DefaultConfig());
    const char* const rows[] = {
        "          Verdex v1.00S - \"Remote Validation Manager\" - Setup Utility",
        "",
        "[A] Validation Key Menu                [B] Dial Attempts      : 05",
        "[C] # of Phone Vals.   : 01            [D] Timeout Minutes    : 03",
        "[E] Send BEEPS [y/n]   : Yes           [F] Allow FON Change   : Yes",
        "[G] Rules are DL'able  : No            [H] Protocol GSZ/DSZ   : Disabled",
        "[I] Allow LD Calls     : No            [J] Add SysOp Comment  : Yes",
        "[K] Hangup on User     : Never         [L] # of User Aborts   : Disabled",
        "[M] Add VOICE to Trash : Yes",
        "[N] Path to your BBS   : C:\\BBS",
        "[O] Modem Settings     :",
        "[P] Opening Screen     : VRDXOPEN",
        "[Q] Not Local Screen   : NOTLOCAL",
        "[R] Pre-Validate MSG   : OKAY2VAL",
        "[S] Post-Validate MSG  : AFTERVAL",
        "[T] Already Val'd MSG  : TRASHFON",
        "[U] Pre-DL-Rules MSG   : Disabled",
        "[V] BBS Rules File     : Disabled",
        "[W] Trashcan FON List  : VRDXTRSH.FON",
        "[X] Verdex Logfile     : VERDEX.LOG",
        "[Y] Log Level to Use   : 03 - Complete Logging [DEBUG]",
        "[Z] Nuisance Calls",
        "",
        "",
        "Make Changes - (A-Z), [ESC]=Quit [?]",
    };
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(Row(y), rows[y - 1]) << "row " << y;
}

// Each press of the item's key, and what the screen shows after it.
struct CycleCase {
    char item;
    std::vector<const char*> shown;
};

TEST_F(MainMenuTest, ItemsStepThroughTheirValues) {
    const CycleCase cases[] = {
        {'B', {"06", "07", "08", "09", "10", "01", "02", "03", "04", "05"}},
        {'C', {"02", "03", "04", "05", "06", "07", "08", "09", "10", "01"}},
        {'D', {"04", "05", "06", "07", "08", "09", "10", "01"}},
        {'E', {"No", "Yes"}},
        {'F', {"No", "Yes"}},
        {'I', {"Yes", "No"}},
        {'J', {"No", "Yes"}},
        {'G', {"Forced!", "No", "Yes", "Forced!", "No"}},
        {'K', {"LD Only", "Bad PW Only", "Bad PW or LD", "Always", "Never"}},
        {'L', {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "Disabled", "01"}},
        {'M', {"No", "Yes"}},
        {'Y',
         {"01 - Shortest Possible Log", "02 - Modem Results Are Logged",
          "03 - Complete Logging [DEBUG]"}},
    };
    for (const auto& c : cases) {
        ConfigRecord config = DefaultConfig();
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            MainMenuItem(config, c.item);
            Draw(config);
            EXPECT_EQ(Shown(c.item), c.shown[i]) << c.item << " press " << i + 1;
        }
    }
}

TEST_F(MainMenuTest, OutOfRangeValuesComeBackIntoRangeOnTheNextPress) {
    ConfigRecord config = DefaultConfig();
    config.DialAttempts = 200;
    config.TimeoutMinutes = 0;
    config.HangupOnUser = 0x40;  // none of the known bits: shown as nothing, never stepped
    Draw(config);
    EXPECT_EQ(Shown('B'), "200");
    EXPECT_EQ(Shown('K'), "");
    MainMenuItem(config, 'B');
    MainMenuItem(config, 'D');
    MainMenuItem(config, 'K');
    EXPECT_EQ(config.DialAttempts, 1);
    EXPECT_EQ(config.TimeoutMinutes, 1);
    EXPECT_EQ(config.HangupOnUser, 0x40);
}

TEST_F(MainMenuTest, ProtocolChangesEvenWhileTheScreenSaysDisabled) {
    ConfigRecord config = DefaultConfig();
    MainMenuItem(config, 'H');
    EXPECT_EQ(config.Protocol, kProtocolGsz);
    Draw(config);
    EXPECT_EQ(Shown('H'), "Disabled");
    // The stored protocol and names show only while this is set; the press on H above changed the
    // record regardless.
    config.RulesDownload = 1;
    Draw(config);
    EXPECT_EQ(Shown('H'), "GSZ");
    EXPECT_EQ(Shown('U'), "PRE-DOWN");
    EXPECT_EQ(Shown('V'), "BBSRULES.TXT");
    MainMenuItem(config, 'H');
    EXPECT_EQ(config.Protocol, kProtocolDsz);
    config.Protocol = 0x03;  // not a single choice: stays
    MainMenuItem(config, 'H');
    EXPECT_EQ(config.Protocol, 0x03);
}

// Keys typed at a text item (the editor starts with the cursor behind the current value, in
// overwrite mode), and the text stored.
struct TextCase {
    const char* what;
    std::string keys;
    // Points at the length byte; the characters start one byte later.
    std::size_t offset;  // of the counted string in the record
    std::string stored;
};

std::string Erase(std::size_t n) {
    return std::string(n, '\b');
}

TEST_F(MainMenuTest, TextItemsStoreTheEditedTextCleanedUp) {
    const std::string x45(45, 'x');
    // The Erase counts match the default texts, such as 6 for C:\BBS and 12 for VRDXTRSH.FON. S
    // removes only VAL from AFTERVAL, so typing end makes AFTEREND. The keys need no closing ESC
    // for the menu, since running out of keys gives one.
    const TextCase cases[] = {
        {"N trims the backslash and upper-cases", "N" + Erase(6) + "c:\\bbs\\\r", 0, "C:\\BBS"},
        {"N takes at most 40", "N" + Erase(6) + x45 + "\r", 0, std::string(40, 'X')},
        {"P keeps the base name", "P" + Erase(8) + "opening.msg\r", 348, "OPENING"},
        {"Q with a leading dot", "Q" + Erase(8) + ".msg\r", 384, ".MSG"},
        {"R", "Rxx\r", 357, "OKAY2VAL"},  // a full field takes no more in overwrite mode
        {"S", "S" + Erase(3) + "end\r", 366, "AFTEREND"},
        {"T", "T" + Erase(8) + "used\r", 375, "USED"},
        {"U", "U" + Erase(8) + "predl.clr\r", 396, "PREDL"},
        {"V upper-cases", "V" + Erase(12) + "c:\\bbs\\rules.txt\r", 405, "C:\\BBS\\RULES.TXT"},
        {"W upper-cases", "W" + Erase(12) + "d:\\lists\\trash.fon\r", 564, "D:\\LISTS\\TRASH.FON"},
        {"X takes 45 characters", "X" + Erase(10) + x45 + "\r", 484, std::string(45, 'X')},
        {"ESC keeps the old value", "Nc:\\other\x1b", 0, "C:\\BBS"},
        {"Enter alone keeps the old value", "P\r", 348, "VRDXOPEN"},
    };
    for (const auto& c : cases) {
        // A new directory has no settings file, so each case starts from the defaults and not from
        // the text stored by the one before.
        ScratchDirectory run;
        ResetConsole();
        ClearKeyboard();
        InsertMode() = false;
        Type(c.keys);
        ASSERT_EQ(RunProgram([] { RunSetup(); }), 0) << c.what;
        const std::string saved = FileBytes(run.Native("VRDX100.DAT"));
        ASSERT_EQ(saved.size(), 599u) << c.what;
        const std::size_t length = static_cast<uint8_t>(saved[c.offset]);
        EXPECT_EQ(saved.substr(c.offset + 1, length), c.stored) << c.what;
    }
}

TEST_F(MainMenuTest, TextItemsPutZeroBehindTheShorterText) {
    EXPECT_EQ(Run("N" + Erase(6) + "c:\\b\r\x1b"), 0);
    const std::string saved = Saved();
    // The literal is split because \x04C would be read as one longer escape; the 5 counts the
    // length byte and four characters.
    EXPECT_EQ(saved.substr(0, 5), std::string("\x04"
                                              "C:\\B",
                                              5));
    // The field is 41 bytes, a length and 40 characters, so this is the rest of it. Without
    // clearing, the last B and S of C:\BBS would remain at its start.
    EXPECT_EQ(saved.substr(5, 36), std::string(36, '\0'));
}

TEST_F(MainMenuTest, TheTrashcanItemAsksOnTwoLines) {
    ConfigRecord config = DefaultConfig();
    GotoXY(1, 20);
    Type("\r");
    MainMenuItem(config, 'W');
    EXPECT_EQ(Row(20), "Filename or FULL path & filename to your \"PHONE NUMBER\" trashcan file?");
    EXPECT_EQ(Row(21), ": VRDXTRSH.FON");
}

TEST_F(MainMenuTest, EscSavesTheRecordAsItWasEvenUnchanged) {
    ConfigRecord stored = DefaultConfig();
    stored.reserved[0] = 0xAB;  // kept as read
    // Lies behind the 6 characters in use, so it survives only if the record is written back as
    // read; an edit of the path would have cleared it.
    stored.BbsPath.chars[30] = 'z';
    Store(stored);
    const auto file = dir.Native("VRDX100.DAT");
    // The contents stay equal, so only a newer time shows that the file was written.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(file, old);
    EXPECT_EQ(Run("\x1b"), 0);
    EXPECT_EQ(Saved(), Bytes(stored));
    EXPECT_GT(std::filesystem::last_write_time(file), old);
}

TEST_F(MainMenuTest, OtherKeysAreIgnored) {
    Key(0x3B00);  // F1
    // Of these only b picks an item, in lower case too: Dial Attempts goes from 5 to 6.
    EXPECT_EQ(Run("?1 b\x1b"), 0);
    EXPECT_EQ(SavedRecord().DialAttempts, 6);
}

TEST_F(MainMenuTest, AFileThatCannotBeReadWholeIsLeftAlone) {
    // One byte less than the record's 599. The B must not lead to a save, or the file would
    // change.
    const std::string short598 = Bytes(DefaultConfig()).substr(0, 598);
    std::ofstream(dir.Native("VRDX100.DAT"), std::ios::binary) << short598;
    EXPECT_EQ(Run("B\x1b"), kDosShortRead);
    EXPECT_EQ(Saved(), short598);
    EXPECT_NE(transcript.find("Runtime error 100"), std::string::npos) << transcript;
}

TEST_F(MainMenuTest, AnEntryThatCannotBeOpenedIsNeverReplaced) {
    // A directory under the file's name exists but does not open as a file, which must not be
    // taken for a first run that creates the defaults.
    std::filesystem::create_directory(dir.Native("VRDX100.DAT"));
    EXPECT_EQ(Run("\x1b"), kDosAccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Native("VRDX100.DAT")));
}

TEST_F(MainMenuTest, AReadOnlyFileIsReportedAndKept) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
    Store(DefaultConfig());
    // Leaves reading allowed but refuses writing, a rule root is exempt from. The changed attempt
    // count must not reach the file.
    chmod((dir.Native("VRDX100.DAT")).c_str(), 0444);
    EXPECT_EQ(Run("B\x1b"), kDosAccessDenied);
    EXPECT_EQ(Saved(), Bytes(DefaultConfig()));
}

TEST_F(MainMenuTest, AFullDiskEndsWithTheWriteError) {
    // /dev/full reads as zeros and refuses every write, as a full disk does.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Zeros fill a whole record, so loading succeeds and the first failure comes from the save.
    std::filesystem::create_symlink("/dev/full", dir.Native("VRDX100.DAT"));
    EXPECT_EQ(Run("\x1b"), kDosShortWrite);
    EXPECT_NE(transcript.find("Runtime error 101"), std::string::npos) << transcript;
}

TEST_F(MainMenuTest, TheNormalCursorIsBackAtTheEnd) {
    InsertMode() = true;
    EXPECT_EQ(Run("N\r\x1b"), 0);
    EXPECT_EQ(CursorShapeStart(), 6);
    EXPECT_EQ(CursorShapeEnd(), 7);
}

}  // namespace
