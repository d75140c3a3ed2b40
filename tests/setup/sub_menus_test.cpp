/*
 * Drives the validation, modem and nuisance sub-menus with scripted keys and checks three results:
 * the fields of the record they edit, the rows left on the screen and the text sent to the
 * console. Keys are queued before a menu is called, because the menu runs to its end inside that
 * call. The record belongs to the fixture and is changed in place, so successive runs in one test
 * build on each other unless the record is set back to the defaults. One test goes through the
 * whole setup program instead and reads the saved record from disk.
 */
#include "setup/sub_menus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/testing/hooks.h"
#include "setup/setup.h"
#include "setup_fixture.h"

namespace {

// Adds the record under edit and two helpers to the console fixture. GoogleTest builds a new
// fixture object for each test, so config starts from the defaults every time, while several
// RunMenu calls within one test share it.
class SubMenuTest : public SetupTest {
protected:
    // Runs a sub-menu on the queued keys and the ESC that ends it; the screen is that of the
    // menu's last redraw.
    template <typename Menu>
    void RunMenu(Menu menu, std::string_view keys) {
        Type(keys);
        Type("\x1b");
        menu(config);
    }
    // The value behind a label that starts in column x of row y.
    std::string Value(int x, int y, int labelLength) {
        // The value runs from the column after the label to column 80. With x 20 and a label of 35
        // it starts in column 55 and 80 - 55 + 1 = 26 characters are read.
        std::string s = ScreenText(x + labelLength, y, 80 - (x + labelLength) + 1);
        // On an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased and the value is empty.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    ConfigRecord config = DefaultConfig();
};

// ---- Validation keys ------------------------------------------------------------------------

constexpr int kKeyLabel = 35;  // "[V]alidation KEY for Adult Users : "

TEST_F(SubMenuTest, ValidationMenuLayout) {
    config.AdultAge = 21;
    RunMenu(ValidationKeyMenu, "");
    EXPECT_EQ(Row(10), std::string(19, ' ') + "      Validation KEY Configuration Menu");
    EXPECT_EQ(Row(11), std::string(19, ' ') + std::string(46, '-'));
    EXPECT_EQ(Row(12), std::string(19, ' ') + "[V]alidation KEY for Adult Users : ~");
    EXPECT_EQ(Row(13), std::string(19, ' ') + "[K]ey used when validating KIDS  : Disabled");
    EXPECT_EQ(Row(14),
              std::string(19, ' ') + "[L]ong Distance Validation KEY   : Use Age Checking");
    EXPECT_EQ(Row(15),
              std::string(19, ' ') + "[A]ge designated as \"Adult User\" : 21 Years or older");
    EXPECT_EQ(Row(16), std::string(19, ' ') + "[H]elp on this feature");
    EXPECT_EQ(Row(17), std::string(19, ' ') + "[ESC] Return to Main Menu");
}

TEST_F(SubMenuTest, AdultKeyIsAskedForUntilARealKeyIsGiven) {
    // Neither Enter nor ESC may be stored as the adult key. The prompt goes on until the a, which
    // is kept as a capital, and the ESC that RunMenu adds is then left to end the menu.
    RunMenu(ValidationKeyMenu, "V\r\r\x1b\ra");
    EXPECT_EQ(config.AdultKey, 'A');
    EXPECT_EQ(Value(20, 12, kKeyLabel), "A");
    // Both refusals rang the bell and said why.
    std::size_t first = transcript.find("\aVALID key please! This will be used as the DEFAULT!");
    ASSERT_NE(first, std::string::npos) << transcript;
    EXPECT_NE(transcript.find("VALID key please!", first + 1), std::string::npos);
}

// One run of the validation menu: the keys typed, the two key fields expected afterwards, and the
// text expected on rows 13 and 14.
struct KeyCase {
    const char* keys;
    uint8_t KidsKey, LongDistanceKey;
    const char* kidsShown;
    const char* ldShown;
};

// A letter is stored as a capital, and Enter at a second prompt takes the key away again. For the
// long-distance key ESC clears as well, whereas the kids key accepts ESC as a real key, as
// EscInsideASubMenuLandsInTheMainMenu shows.
TEST_F(SubMenuTest, KidsAndLongDistanceKeys) {
    const KeyCase cases[] = {
        {"Kk", 'K', kNoKey, "K", "Use Age Checking"},
        {"Kk"
         "K\r",
         kNoKey, kNoKey, "Disabled", "Use Age Checking"},
        {"Ll", kNoKey, 'L', "Disabled", "L"},
        {"Ll"
         "L\x1b",
         kNoKey, kNoKey, "Disabled", "Use Age Checking"},
        {"Ll"
         "L\r",
         kNoKey, kNoKey, "Disabled", "Use Age Checking"},
    };
    for (const auto& c : cases) {
        // Without the defaults put back, a key stored by one case would still be there for the
        // next.
        config = DefaultConfig();
        ResetConsole();
        RunMenu(ValidationKeyMenu, c.keys);
        EXPECT_EQ(config.KidsKey, c.KidsKey) << c.keys;
        EXPECT_EQ(config.LongDistanceKey, c.LongDistanceKey) << c.keys;
        EXPECT_EQ(Value(20, 13, kKeyLabel), c.kidsShown) << c.keys;
        EXPECT_EQ(Value(20, 14, kKeyLabel), c.ldShown) << c.keys;
    }
}

TEST_F(SubMenuTest, AdultAgeOutsideFourToNinetyNineDisablesAgeChecking) {
    // The text typed at the age prompt, the age the record must then hold, and the value shown on
    // row 15.
    struct AgeCase {
        const char* typed;
        uint8_t stored;
        const char* shown;
    };
    // 3 and 100 lie just outside the range, 4 and 99 on its edges. 260 would turn into 4 if it
    // were cut to eight bits before the range check, so it must be refused at full width.
    const AgeCase cases[] = {
        {"3", 0, "Disabled"},
        {"4", 4, "4 Years or older"},
        {"21", 21, "21 Years or older"},
        {"99", 99, "99 Years or older"},
        {"100", 0, "Disabled"},
        {"260", 0, "Disabled"},
        {"abc", 0, "Disabled"},
        {"", 0, "Disabled"},
        {"2\b18", 18, "18 Years or older"},
    };
    for (const auto& c : cases) {
        config = DefaultConfig();
        // Starting from 50 separates an age that was set to 0 from one that was left alone. The
        // empty entry also shows that the old age is not kept when Enter is pressed at once.
        config.AdultAge = 50;
        ResetConsole();
        RunMenu(ValidationKeyMenu, std::string("A") + c.typed + "\r");
        EXPECT_EQ(config.AdultAge, c.stored) << c.typed;
        EXPECT_EQ(Value(20, 15, kKeyLabel), c.shown) << c.typed;
    }
}

TEST_F(SubMenuTest, EscInsideASubMenuLandsInTheMainMenu) {
    // Must exist before setup runs, since the record is saved in the current directory. The key
    // string below is split before the B because a hex escape takes in every hex digit that
    // follows, and \x1bB would be read as one character.
    ScratchDirectory dir;
    // K takes the ESC as its key; the next ESC leaves the sub-menu; B is then a main-menu key.
    Type(
        "AK\x1b\x1b"
        "B\x1b");
    ASSERT_EQ(RunProgram([] { RunSetup(); }), 0);
    // Zeroed first, so a file that is absent or cannot be read leaves KidsKey at 0 and the check
    // for 27 fails.
    ConfigRecord saved{};
    std::ifstream(dir.Native("VRDX100.DAT"), std::ios::binary)
        .read(reinterpret_cast<char*>(&saved), sizeof saved);
    // 27 is the code of ESC, stored as the key itself. The DialAttempts check after it depends on
    // the B having reached the main menu.
    EXPECT_EQ(saved.KidsKey, 27);
    EXPECT_EQ(saved.DialAttempts, 6);
}

TEST_F(SubMenuTest, ValidationHelpWaitsTwiceForEnter) {
    Type("H\r\r");  // both "Press ENTER" waits; the end of the keys then leaves the menu
    ValidationKeyMenu(config);
    const std::string indent(9, ' ');
    EXPECT_NE(transcript.find("\r\n\r\n" + indent +
                              "Verdex allows you to split your Validations into three parts,\r\n"),
              std::string::npos);
    EXPECT_NE(transcript.find(indent + "to disable age checking.\r\n\r\n" + indent +
                              "For the sake of explaination"),
              std::string::npos);
    const std::size_t first = transcript.find(indent + "- Press ENTER -");
    // Stops here if the prompt is absent, because npos + 1 is 0 and the next search would begin
    // again at the top.
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = transcript.find(indent + "- Press ENTER -", first + 1);
    ASSERT_NE(second, std::string::npos);
    const std::size_t ld = transcript.find("As far as \"Long Distance\" validation");
    // The long-distance text must come between the two prompts, which proves that the first wait
    // splits the help into two pages.
    EXPECT_GT(ld, first);
    EXPECT_LT(ld, second);
}

// ---- Modem ----------------------------------------------------------------------------------

TEST_F(SubMenuTest, ModemMenuLayout) {
    // A wait of 1 brings out the singular "Second" and the leading zero.
    config.WaitBeforeDial = 1;
    RunMenu(ModemMenu, "");
    const std::string in(24, ' ');
    EXPECT_EQ(Row(8), in + "        Modem Configuration Menu");
    EXPECT_EQ(Row(9), in + std::string(40, '-'));
    EXPECT_EQ(Row(10), in + "[M]odem Recycle/Timeout     : 60 Seconds");
    EXPECT_EQ(Row(11), in + "[W]ait Time before Dial     : 01 Second");
    EXPECT_EQ(Row(12), in + "[N]umber of Hangup Attempts : 10 Attempts");
    EXPECT_EQ(Row(18), in + "[V]iew Modem Strings");
    EXPECT_EQ(Row(19), in + "[ESC] Return to Main Menu");
    EXPECT_EQ(Row(20), in + ">");
}

TEST_F(SubMenuTest, ModemCycles) {
    // A menu key, how often it is pressed, and the setting after each press. values needs at least
    // presses entries, as it is indexed without a check.
    struct Cycle {
        char key;
        int presses;
        std::vector<int> values;  // after each press
    };
    // The lists run past the upper limit to show the wrap. The timeout goes up in fives from 60 to
    // 120 and then restarts at 30; the hangup attempts start at 10, so the first press already
    // wraps to 3.
    const Cycle cycles[] = {
        {'M', 14, {65, 70, 75, 80, 85, 90, 95, 100, 105, 110, 115, 120, 30, 35}},
        {'N', 9, {3, 4, 5, 6, 7, 8, 9, 10, 3}},
        {'W', 2, {3, 4}},
    };
    for (const auto& c : cycles) {
        config = DefaultConfig();
        for (int i = 0; i < c.presses; ++i) {
            // Each press is a menu run of its own, and the count goes on because config is not
            // reset between them.
            RunMenu(ModemMenu, std::string(1, c.key));
            const int value = c.key == 'M'   ? config.RecycleSeconds
                              : c.key == 'N' ? config.HangupAttempts
                                             : config.WaitBeforeDial;
            EXPECT_EQ(value, c.values[static_cast<std::size_t>(i)]) << c.key << " press " << i;
        }
    }
    // Set straight to the top of the range, so one press shows the wrap from 10 to 1 and the next
    // the change from "Second" to "Seconds".
    config.WaitBeforeDial = 10;
    RunMenu(ModemMenu, "W");
    EXPECT_EQ(config.WaitBeforeDial, 1);
    EXPECT_EQ(Value(25, 11, 30), "01 Second");
    RunMenu(ModemMenu, "W");
    EXPECT_EQ(Value(25, 11, 30), "02 Seconds");
}

TEST_F(SubMenuTest, ModemStringsAreStoredInCapitalsAndCut) {
    // The prompts offer the stored string for editing, so it has to be rubbed out first. Forty
    // backspaces are more than the 30 characters a string can hold, and the surplus does nothing.
    const std::string erase(40, '\b');
    RunMenu(ModemMenu, "I" + erase + "atz&f^m\r");
    EXPECT_EQ(config.InitString.str(), "ATZ&F^M");
    RunMenu(ModemMenu, "P" + erase + "^-~^+~\r");
    EXPECT_EQ(config.PreInitString.str(), "^-~^+~");
    // Forty letters are typed and the first 30 are kept.
    RunMenu(ModemMenu, "H" + erase + std::string(40, 'h') + "\r");
    EXPECT_EQ(config.HangupString.str(), std::string(30, 'H'));
    RunMenu(ModemMenu, "B" + erase + "athz\r");
    EXPECT_EQ(config.BusyString.str(), "ATHZ");
    RunMenu(ModemMenu, "D" + erase + "atdp\r");
    EXPECT_EQ(config.DialString.str(), "ATDP");
    RunMenu(ModemMenu, "Dxyz\x1b");  // ESC keeps the string
    EXPECT_EQ(config.DialString.str(), "ATDP");
    // A lower-case string already stored is offered in capitals and saved so.
    config.BusyString = "ath1^m";
    RunMenu(ModemMenu, "B\r");
    EXPECT_EQ(config.BusyString.str(), "ATH1^M");
}

TEST_F(SubMenuTest, ViewModemStringsWaitsForEnterOrQ) {
    for (const char* end : {"\r", "q"}) {
        ResetConsole();
        config = DefaultConfig();
        // M only reaches the menu once the view has ended.
        Type(std::string("V") + end + "M\x1b");
        // The transcript gathers output across both passes, so without this the second pass could
        // find the text of the first.
        transcript.clear();
        ModemMenu(config);
        // One press of M takes the default 60 to 65. A view that had not ended would have left it
        // at 60.
        EXPECT_EQ(config.RecycleSeconds, 65) << end;
        EXPECT_NE(transcript.find("Modem Init : ATM1X4V1&C1&D2S0=0H0^M"), std::string::npos);
        EXPECT_NE(transcript.find("Pre Init   : ^-~~~~^+~~~~"), std::string::npos);
        EXPECT_NE(transcript.find("HangUp     : ^-~~~~~"), std::string::npos);
        EXPECT_NE(transcript.find("Busy       : ATH1^M"), std::string::npos);
        EXPECT_NE(transcript.find("Dial       : ATDT"), std::string::npos);
        EXPECT_NE(transcript.find("Press [Enter] or [Q] to return"), std::string::npos);
    }
}

// ---- Nuisance -------------------------------------------------------------------------------

constexpr int kNuisanceLabel = 37;

TEST_F(SubMenuTest, NuisanceCycles) {
    // Both switches must be on, or row 15 would show "Disabled" instead of the level checked
    // below.
    config.TrackNuisance = 1;
    config.LowerNuisanceSl = 1;
    std::vector<int> sl, calls;
    for (int i = 0; i < 12; ++i) {
        RunMenu(NuisanceMenu, "S");
        sl.push_back(config.NuisanceSl);
    }
    // The level wraps from 10 to 0, while the number of calls further down wraps from 10 to 1 and
    // skips 0.
    EXPECT_EQ(sl, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2}));
    EXPECT_EQ(Value(20, 15, kNuisanceLabel), "2");
    for (int i = 0; i < 10; ++i) {
        RunMenu(NuisanceMenu, "N");
        calls.push_back(config.NuisanceCalls);
    }
    EXPECT_EQ(calls, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
}

TEST_F(SubMenuTest, WithTrackingOffEveryItemStillChangesButShowsDisabled) {
    ASSERT_EQ(config.TrackNuisance, 0);
    // Eight backspaces empty the file name field; of the twelve characters then typed the first
    // eight are kept, in capitals.
    RunMenu(NuisanceMenu, "LNSF" + std::string(8, '\b') + "nuisance.msg\r");
    EXPECT_EQ(config.LowerNuisanceSl, 1);
    EXPECT_EQ(config.NuisanceCalls, 3);
    EXPECT_EQ(config.NuisanceSl, 2);
    EXPECT_EQ(config.NuisanceScreen.str(), "NUISANCE");
    EXPECT_EQ(Value(20, 12, kNuisanceLabel), "No");
    for (int y = 13; y <= 16; ++y) EXPECT_EQ(Value(20, y, kNuisanceLabel), "Disabled") << y;

    // Turning tracking on makes the values set while it was off appear, so "Disabled" was a matter
    // of display and the record had kept them.
    RunMenu(NuisanceMenu, "T");
    EXPECT_EQ(Row(12), std::string(19, ' ') + "[T]rack Nuisance Calls/Numbers     : Yes");
    EXPECT_EQ(Row(13), std::string(19, ' ') + "[N]umber of Nuisance calls allowed : 3");
    EXPECT_EQ(Row(14), std::string(19, ' ') + "[L]ower SL on Nuisance Caller      : Yes");
    EXPECT_EQ(Row(15), std::string(19, ' ') + "[S]ecurity Level to change to      : 2");
    EXPECT_EQ(Row(16), std::string(19, ' ') + "[F]ile displyed to Nuisance Caller : NUISANCE");
    RunMenu(NuisanceMenu, "L");
    EXPECT_EQ(Value(20, 15, kNuisanceLabel), "Disabled");  // SL needs both switches on
}

// The help is looked for in the transcript because the menu has been drawn on the screen again by
// the time the call returns.
TEST_F(SubMenuTest, NuisanceHelpWaitsForEnter) {
    Type("H\r");
    NuisanceMenu(config);
    const std::string indent(9, ' ');
    EXPECT_NE(transcript.find(indent + "The Nuisance Feature allows Verdex"), std::string::npos);
    EXPECT_NE(
        transcript.find(indent + "personalize your screens\r\n\r\n" + indent + "- Press ENTER -"),
        std::string::npos);
    // After Enter the menu came back.
    EXPECT_EQ(Row(10), std::string(19, ' ') + "      Nuisance Caller Configuration Menu");
}

}  // namespace
