// The sub-menus. Their keys are read apart from the main menu's, so ESC here only ever leads
// back to the main menu.
#include "setup/sub_menus.h"

#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/pc/console.h"
#include "setup/field_edit.h"
#include "setup/help_screens.h"
#include "setup/main_menu.h"
#include "setup/menu_input.h"

namespace {

// Runs the menus for validation keys, modem settings and nuisance callers, and a page that shows
// the modem strings. Each menu is a loop that clears and draws the screen from the record, reads
// one permitted key and changes the caller's record directly, until ESC returns. Because every
// pass draws afresh, new values appear and old prompts vanish without further work. Nothing is
// saved here.
void Put(int x, int y, std::string_view label, std::string_view value = {}) {
    GotoXY(x, y);
    ConsoleWrite(label);
    ConsoleWrite(value);
}

std::string KeyText(uint8_t key) {
    return std::string(1, static_cast<char>(key));
}

// ---- Validation keys ----

void DrawValidationKeyMenu(const ConfigRecord& c) {
    constexpr int x = 20;
    ClrScr();
    Put(x, 10, "      Validation KEY Configuration Menu");
    Put(x, 11, std::string(46, '-'));
    Put(x, 12, "[V]alidation KEY for Adult Users : ", KeyText(c.AdultKey));
    // kNoKey has to be caught before KeyText, which would show its raw byte as a character. The
    // adult key needs no such test, since AskAdultKey does not accept kNoKey.
    Put(x, 13, "[K]ey used when validating KIDS  : ",
        c.KidsKey == kNoKey ? std::string("Disabled") : KeyText(c.KidsKey));
    Put(x, 14, "[L]ong Distance Validation KEY   : ",
        c.LongDistanceKey == kNoKey ? std::string("Use Age Checking") : KeyText(c.LongDistanceKey));
    Put(x, 15, "[A]ge designated as \"Adult User\" : ",
        c.AdultAge == 0 ? std::string("Disabled") : IntToText(c.AdultAge) + " Years or older");
    Put(x, 16, "[H]elp on this feature");
    Put(x, 17, "[ESC] Return to Main Menu");
}

// The adult key is the default key of every validation, so it may never be "none".
void AskAdultKey(ConfigRecord& c) {
    do {
        Put(20, 19, "Enter the KEY to use when validating ADULT users : ");
        const char key = ReadMenuKey();
        c.AdultKey = static_cast<uint8_t>(key);
        // Enter and ESC count as no key and are turned into kNoKey, which sends the loop round
        // again. There is no way to leave without choosing a key.
        if (key == kKeyEnterChar || key == kKeyEscChar) {
            c.AdultKey = kNoKey;
            GotoXY(20, 19);
            ConsoleWrite('\a');
            // As long as the prompt, 51 characters, so it covers the prompt completely when
            // written from the same column.
            ConsoleWrite("VALID key please! This will be used as the DEFAULT!");
            WaitForEnter();
        }
    } while (c.AdultKey == kNoKey);
}

void AskAdultAge(ConfigRecord& c) {
    ConsoleWrite("Age, or older, considered an ADULT (0=Disabled) : ");
    const int16_t age = TextToNumber(ReadLineEcho());
    // The range is tested on the 16-bit number, before narrowing to a byte: 277 becomes 0 here,
    // where a cast alone would make it 21. Ages 4..99 are kept, and 3 or 100 disable age checking
    // just as 0 does.
    c.AdultAge = (age >= 4 && age <= 99) ? static_cast<uint8_t>(age) : 0;
}

// ---- Modem ----

void DrawModemMenu(const ConfigRecord& c) {
    constexpr int x = 25;
    ClrScr();
    Put(x, 8, "        Modem Configuration Menu");
    Put(x, 9, std::string(40, '-'));
    Put(x, 10, "[M]odem Recycle/Timeout     : ", IntToText(c.RecycleSeconds) + " Seconds");
    Put(x, 11, "[W]ait Time before Dial     : ",
        TwoDigits(static_cast<uint16_t>(c.WaitBeforeDial)) +
            (c.WaitBeforeDial == 1 ? " Second" : " Seconds"));
    Put(x, 12, "[N]umber of Hangup Attempts : ", TwoDigits(c.HangupAttempts) + " Attempts");
    Put(x, 13, "[I]nitialization String");
    Put(x, 14, "[P]re-Init String");
    Put(x, 15, "[H]angup String");
    Put(x, 16, "[B]usy String");
    Put(x, 17, "[D]ial String");
    Put(x, 18, "[V]iew Modem Strings");
    Put(x, 19, "[ESC] Return to Main Menu");
    Put(x, 20, ">");
}

// Modem strings are kept in capitals whichever way they were typed.
template <std::size_t N>
void EditModemString(CountedString<N>& field, std::string_view prompt, int width) {
    // The stored string is put in capitals before it is offered, so the field shows what Enter
    // will store. SendModemString upper-cases each character as well, so the case does not alter
    // what the modem receives.
    const std::string answer = FieldEdit(width, prompt, kFieldAttribute, UpperText(field.str()));
    if (FieldEditCancelled(answer)) return;  // ESC keeps the string as it was
    field.assign(UpperText(answer));
}

// ---- Nuisance ----

void DrawNuisanceMenu(const ConfigRecord& c) {
    constexpr int x = 20;
    // While tracking is off the other settings read "Disabled", but their values stay in the
    // record and show again when tracking is switched on.
    const bool tracking = c.TrackNuisance != 0;
    const std::string off = "Disabled";
    ClrScr();
    Put(x, 10, "      Nuisance Caller Configuration Menu");
    Put(x, 11, std::string(46, '-'));
    Put(x, 12, "[T]rack Nuisance Calls/Numbers     : ", YesNo(c.TrackNuisance));
    Put(x, 13,
        "[N]umber of Nuisance calls allowed : ", tracking ? IntToText(c.NuisanceCalls) : off);
    // The level is shown only when tracking and lowering are both on.
    Put(x, 14, "[L]ower SL on Nuisance Caller      : ", tracking ? YesNo(c.LowerNuisanceSl) : off);
    Put(x, 15, "[S]ecurity Level to change to      : ",
        tracking && c.LowerNuisanceSl ? IntToText(c.NuisanceSl) : off);
    Put(x, 16, "[F]ile displyed to Nuisance Caller : ", tracking ? c.NuisanceScreen.str() : off);
    Put(x, 17, "[H]elp on Nuisance Feature");
    Put(x, 18, "[ESC] Return to Main Menu");
}

void Toggle(uint8_t& flag) {
    flag = flag ? 0 : 1;
}

}  // namespace

void ValidationKeyMenu(ConfigRecord& c) {
    for (;;) {
        DrawValidationKeyMenu(c);
        GotoXY(20, 18);
        // Only these letters and ESC come back, so the switch needs no default. A new item needs
        // its letter here and a case below.
        const char key = ReadChoice("AHKLV");
        // Row 19 is the first one below the menu, so the prompts of the items do not overwrite it.
        GotoXY(20, 19);
        switch (key) {
            case kKeyEscChar:
                return;
            case 'V':
                AskAdultKey(c);
                break;
            case 'K':
                ConsoleWrite("Enter the KEY to use when validating KIDS : ");
                c.KidsKey = static_cast<uint8_t>(ReadMenuKey());
                break;
            case 'L': {
                ConsoleWrite("Validation KEY used for LD users, [Enter]=Disabled : ");
                const char k = ReadMenuKey();
                c.LongDistanceKey = k == kKeyEscChar ? kNoKey : static_cast<uint8_t>(k);
                break;
            }
            case 'A':
                AskAdultAge(c);
                break;
            case 'H':
                ValidationHelp();
                break;
        }
    }
}

void ModemMenu(ConfigRecord& c) {
    for (;;) {
        DrawModemMenu(c);
        GotoXY(26, 20);
        const char key = ReadChoice("BDHIMNPVW");
        GotoXY(20, 22);
        switch (key) {
            case kKeyEscChar:
                return;
            case 'M':
                c.RecycleSeconds =
                    c.RecycleSeconds < 120 ? static_cast<uint8_t>(c.RecycleSeconds + 5) : 30;
                break;
            case 'W':
                c.WaitBeforeDial =
                    static_cast<int16_t>(c.WaitBeforeDial < 10 ? c.WaitBeforeDial + 1 : 1);
                break;
            case 'N':
                c.HangupAttempts =
                    c.HangupAttempts == 10 ? 3 : static_cast<uint8_t>(c.HangupAttempts + 1);
                break;
            case 'I':
                EditModemString(c.InitString, "Modem Init : ", 60);
                break;
            case 'P':
                EditModemString(c.PreInitString, "Pre-Init String [Eg:^-~^+~] : ", 30);
                break;
            case 'H':
                EditModemString(c.HangupString, "Modem Hangup String : ", 60);
                break;
            case 'B':
                EditModemString(c.BusyString, "Modem BUSY String [Eg:ATH1^M] : ", 30);
                break;
            case 'D':
                EditModemString(c.DialString, "Modem Dial String [Eg:ATDT] : ", 30);
                break;
            case 'V':
                ViewModemStrings(c);
                break;
        }
    }
}

void ViewModemStrings(const ConfigRecord& c) {
    ClrScr();
    Put(25, 12, "Modem Init : ", c.InitString.str());
    Put(25, 13, "Pre Init   : ", c.PreInitString.str());
    Put(25, 14, "HangUp     : ", c.HangupString.str());
    Put(25, 15, "Busy       : ", c.BusyString.str());
    Put(25, 16, "Dial       : ", c.DialString.str());
    // The screen says how to leave it: only Enter and Q do.
    GotoXY(25, 19);
    ConsoleWrite("Press [Enter] or [Q] to return");
    GotoXY(1, 25);
    for (;;) {
        const char key = ReadMenuKey();
        if (key == kKeyEnterChar || key == 'Q') return;
    }
}

void NuisanceMenu(ConfigRecord& c) {
    for (;;) {
        DrawNuisanceMenu(c);
        GotoXY(20, 19);
        const char key = ReadChoice("FHLNST");
        GotoXY(20, 20);
        switch (key) {
            case kKeyEscChar:
                return;
            case 'T':
                Toggle(c.TrackNuisance);
                break;
            case 'N':
                c.NuisanceCalls = CycleUp(c.NuisanceCalls, 1, 10);
                break;
            case 'L':
                Toggle(c.LowerNuisanceSl);
                break;
            case 'S':
                // Starts at 0, unlike the number of calls above, which starts at 1.
                c.NuisanceSl = CycleUp(c.NuisanceSl, 0, 10);
                break;
            case 'F': {
                // Twelve characters hold a DOS name with its extension, 8 + 1 + 3. The extension
                // is kept here, while the screen names of the main menu lose theirs.
                const std::string answer =
                    FieldEdit(12, "File displayed to nuisance callers? : ", kFieldAttribute,
                              c.NuisanceScreen.str());
                if (!FieldEditCancelled(answer)) c.NuisanceScreen.assign(UpperText(answer));
                break;
            }
            case 'H':
                // Replaces the whole screen and waits for Enter; the next pass brings the menu
                // back.
                NuisanceHelp();
                break;
        }
    }
}
