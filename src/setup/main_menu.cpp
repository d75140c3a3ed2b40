// The main menu. Every item writes its label and its value in the colour in force; the value
// follows the label directly.
#include "setup/main_menu.h"

#include <string_view>

#include "common/text.h"
#include "platform/pc/console.h"
#include "setup/field_edit.h"
#include "setup/menu_input.h"
#include "setup/sub_menus.h"

namespace {

// Shows the settings record as a lettered screen and changes it one key at a time. The table
// kMainItems ties each letter to a position, a label, a function that renders the value and an
// action on the record; drawing and key handling both walk that table. MainMenu repeats draw, read
// and act until ESC. Changes go straight into the caller's record and nothing is written to disk
// here, so saving is left to the caller.
constexpr std::string_view kTitle = "Verdex v1.00S - \"Remote Validation Manager\" - Setup Utility";
constexpr std::string_view kItemKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// HangupOnUser's choices in the order the menu steps through them.
constexpr uint8_t kHangupOrder[] = {kHangupAlways, kHangupNever, kHangupLdOnly, kHangupBadPwOnly,
                                    kHangupBadPwOrLd};
// Runs parallel to kHangupOrder: the same index must name the same choice, so both lists have to
// be changed together.
constexpr std::string_view kHangupNames[] = {"Always", "Never", "LD Only", "Bad PW Only",
                                             "Bad PW or LD"};

// Only the display changes: the stored name is kept and shows again once rules downloading is
// switched back on.
std::string DisabledUnlessRules(const ConfigRecord& config, std::string_view value) {
    return config.RulesDownload == 0 ? std::string("Disabled") : std::string(value);
}

// A text item's field: its prompt, width and how the typed text becomes the setting.
enum class Clean { Path, ScreenName, Upper };

// The stored value is the starting text, so Enter alone sends it through the cleaning step again.
template <std::size_t N>
void EditText(CountedString<N>& field, std::string_view prompt, int width, Clean clean) {
    const std::string answer = FieldEdit(width, prompt, kFieldAttribute, field.str());
    // ESC keeps the setting as it was.
    if (FieldEditCancelled(answer)) return;
    std::string value;
    switch (clean) {
        case Clean::Path:
            value = UpperText(TrimTrailing('\\', answer));
            break;
        case Clean::ScreenName:
            value = NameWithoutExtension(UpperText(answer));
            break;
        case Clean::Upper:
            value = UpperText(answer);
            break;
    }
    field.assign(value);
}

// Steps No, Yes, Forced!, No. As RulesDownload/RulesForced the pairs run 0/1, 1/0, 1/1, 0/1. The
// second test must see the new RulesDownload: from 0/1 it finds 1/1 and clears RulesForced, giving
// Yes. The No state therefore keeps RulesForced at 1, which RulesText hides by testing
// RulesDownload first.
void StepRules(ConfigRecord& config) {
    const bool both = config.RulesDownload == 1 && config.RulesForced == 1;
    config.RulesDownload = both ? 0 : 1;
    const bool bothNow = config.RulesDownload == 1 && config.RulesForced == 1;
    config.RulesForced = bothNow ? 0 : 1;
}

// The first choice in kHangupOrder that shares a bit with the setting counts as the current one,
// and its successor replaces the whole byte. The last, index 4, wraps to (4 + 1) % 5 = 0,
// "Always". A setting that matches no choice stays as it is.
void StepHangup(ConfigRecord& config) {
    const std::size_t n = std::size(kHangupOrder);
    for (std::size_t i = 0; i < n; ++i) {
        if (config.HangupOnUser & kHangupOrder[i]) {
            config.HangupOnUser = kHangupOrder[(i + 1) % n];
            // Without leaving here the loop would go on to test the new value and step it again.
            return;
        }
    }
}

// Compares whole values, so a setting that is neither of the two stays unchanged. The step also
// works while the screen shows "Disabled", since RulesDownload is not looked at.
void StepProtocol(ConfigRecord& config) {
    if (config.Protocol == kProtocolGsz)
        config.Protocol = kProtocolDsz;
    else if (config.Protocol == kProtocolDsz)
        config.Protocol = kProtocolGsz;
}

// A flag holding another non-zero value also becomes 0, so the result is 0 or 1.
void Toggle(uint8_t& flag) {
    flag = flag ? 0 : 1;
}

}  // namespace

std::string YesNo(uint8_t flag) {
    return flag ? "Yes" : "No";
}

std::string RulesText(const ConfigRecord& config) {
    if (config.RulesDownload == 0) return "No";
    return config.RulesForced == 1 ? "Forced!" : "Yes";
}

std::string ProtocolText(const ConfigRecord& config) {
    if (config.RulesDownload == 0) return "Disabled";
    return (config.Protocol & kProtocolGsz) ? "GSZ" : "DSZ";
}

// Searches in the same order as StepHangup, so the name shown is the choice the next key press
// starts from. Without a match the text is empty.
std::string HangupText(uint8_t hangupOnUser) {
    for (std::size_t i = 0; i < std::size(kHangupOrder); ++i)
        if (hangupOnUser & kHangupOrder[i]) return std::string(kHangupNames[i]);
    return {};
}

std::string LogLevelText(uint8_t level) {
    switch (level) {
        case 1:
            return "01 - Shortest Possible Log";
        case 2:
            return "02 - Modem Results Are Logged";
        case 3:
            return "03 - Complete Logging [DEBUG]";
        default:
            return {};
    }
}

// A value at or above top returns to bottom, which also brings a stray setting back into range:
// with 1..10, 9 gives 10, while 10 and 200 both give 1. The sum cannot overflow, as it is formed
// only below top.
uint8_t CycleUp(uint8_t value, uint8_t bottom, uint8_t top) {
    return value < top ? static_cast<uint8_t>(value + 1) : bottom;
}

namespace {

// One item of the main screen: where its label stands, the label (its key is the letter in
// the brackets), the value shown behind it (none for a sub-menu), and what its key does.
struct MainItem {
    int x, y;
    std::string_view label;
    // A plain function pointer, so the lambdas in the table must not capture anything; all they
    // need comes in through the record.
    std::string (*value)(const ConfigRecord&);
    void (*act)(ConfigRecord&);

    // Relies on the label starting with "[" and its letter.
    constexpr char Key() const { return label[1]; }
};

// Items A to L stand in pairs at columns 1 and 40; from M on each has a row to itself, which
// leaves space for long paths and names. Text items write their prompt wherever the cursor stands,
// and MainMenu puts it at the start of row 25 beforehand.
constexpr MainItem kMainItems[] = {
    {1, 3, "[A] Validation Key Menu ", nullptr, ValidationKeyMenu},
    {40, 3,
     "[B] Dial Attempts      : ", [](const ConfigRecord& c) { return TwoDigits(c.DialAttempts); },
     [](ConfigRecord& c) { c.DialAttempts = CycleUp(c.DialAttempts, 1, 10); }},
    {1, 4, "[C] # of Phone Vals.   : ",
     [](const ConfigRecord& c) { return TwoDigits(c.PhoneValidations); },
     [](ConfigRecord& c) { c.PhoneValidations = CycleUp(c.PhoneValidations, 1, 10); }},
    {40, 4,
     "[D] Timeout Minutes    : ", [](const ConfigRecord& c) { return TwoDigits(c.TimeoutMinutes); },
     [](ConfigRecord& c) { c.TimeoutMinutes = CycleUp(c.TimeoutMinutes, 1, 10); }},
    {1, 5, "[E] Send BEEPS [y/n]   : ", [](const ConfigRecord& c) { return YesNo(c.SendBeeps); },
     [](ConfigRecord& c) { Toggle(c.SendBeeps); }},
    {40, 5,
     "[F] Allow FON Change   : ", [](const ConfigRecord& c) { return YesNo(c.AllowFonChange); },
     [](ConfigRecord& c) { Toggle(c.AllowFonChange); }},
    {1, 6, "[G] Rules are DL'able  : ", RulesText, StepRules},
    {40, 6, "[H] Protocol GSZ/DSZ   : ", ProtocolText, StepProtocol},
    {1, 7, "[I] Allow LD Calls     : ", [](const ConfigRecord& c) { return YesNo(c.AllowLdCalls); },
     [](ConfigRecord& c) { Toggle(c.AllowLdCalls); }},
    {40, 7,
     "[J] Add SysOp Comment  : ", [](const ConfigRecord& c) { return YesNo(c.AddSysOpComment); },
     [](ConfigRecord& c) { Toggle(c.AddSysOpComment); }},
    {1, 8, "[K] Hangup on User     : ",
     [](const ConfigRecord& c) { return HangupText(c.HangupOnUser); }, StepHangup},
    {40, 8, "[L] # of User Aborts   : ",
     [](const ConfigRecord& c) {
         // Zero is a real choice here, unlike in the other counters: the cycle runs 0..10, and 10
         // steps back to 0.
         return c.UserAborts == 0 ? std::string("Disabled") : TwoDigits(c.UserAborts);
     },
     [](ConfigRecord& c) { c.UserAborts = CycleUp(c.UserAborts, 0, 10); }},
    {1, 9,
     "[M] Add VOICE to Trash : ", [](const ConfigRecord& c) { return YesNo(c.AddVoiceToTrash); },
     [](ConfigRecord& c) { Toggle(c.AddVoiceToTrash); }},
    {1, 10, "[N] Path to your BBS   : ", [](const ConfigRecord& c) { return c.BbsPath.str(); },
     [](ConfigRecord& c) { EditText(c.BbsPath, "PATH to your BBS? : ", 40, Clean::Path); }},
    {1, 11, "[O] Modem Settings     : ", nullptr, ModemMenu},
    {1, 12,
     "[P] Opening Screen     : ", [](const ConfigRecord& c) { return c.OpeningScreen.str(); },
     [](ConfigRecord& c) {
         // Eight characters hold the name part of a DOS 8.3 file name; the extension is dropped by
         // the ScreenName cleaning.
         EditText(c.OpeningScreen, "Screen Displayed 1st - (To ALL Users - Opening Screen)? : ", 8,
                  Clean::ScreenName);
     }},
    {1, 13,
     "[Q] Not Local Screen   : ", [](const ConfigRecord& c) { return c.NotLocalScreen.str(); },
     [](ConfigRecord& c) {
         EditText(c.NotLocalScreen,
                  "Filename of the Screen Sent if User is Not a Local Call? : ", 8,
                  Clean::ScreenName);
     }},
    {1, 14,
     "[R] Pre-Validate MSG   : ", [](const ConfigRecord& c) { return c.PreValidateScreen.str(); },
     [](ConfigRecord& c) {
         EditText(c.PreValidateScreen, "Screen after Phone # is Verified? : ", 8,
                  Clean::ScreenName);
     }},
    {1, 15,
     "[S] Post-Validate MSG  : ", [](const ConfigRecord& c) { return c.PostValidateScreen.str(); },
     [](ConfigRecord& c) {
         EditText(c.PostValidateScreen, "Screen sent after user is Validated? : ", 8,
                  Clean::ScreenName);
     }},
    {1, 16,
     "[T] Already Val'd MSG  : ", [](const ConfigRecord& c) { return c.AlreadyValidScreen.str(); },
     [](ConfigRecord& c) {
         EditText(c.AlreadyValidScreen, "Screen if the users phone# is already validated? : ", 8,
                  Clean::ScreenName);
     }},
    {1, 17, "[U] Pre-DL-Rules MSG   : ",
     [](const ConfigRecord& c) { return DisabledUnlessRules(c, c.PreDownloadScreen.str()); },
     [](ConfigRecord& c) {
         EditText(c.PreDownloadScreen, "Screen prior to asking the user to DL the BBS Rules? : ", 8,
                  Clean::ScreenName);
     }},
    {1, 18, "[V] BBS Rules File     : ",
     [](const ConfigRecord& c) { return DisabledUnlessRules(c, c.RulesFile.str()); },
     [](ConfigRecord& c) { EditText(c.RulesFile, "BBS Rules file? : ", 40, Clean::Upper); }},
    {1, 19, "[W] Trashcan FON List  : ", [](const ConfigRecord& c) { return c.TrashcanList.str(); },
     [](ConfigRecord& c) {
         // The question is 70 characters long and leaves no room for a 30-character field beside
         // it, so it gets its own line and the field follows behind a bare ": ". Any scrolling
         // this causes at the bottom row is wiped when MainMenu clears the screen.
         ConsoleWriteLine(
             "Filename or FULL path & filename to your \"PHONE NUMBER\" trashcan file?");
         EditText(c.TrashcanList, ": ", 30, Clean::Upper);
     }},
    {1, 20, "[X] Verdex Logfile     : ", [](const ConfigRecord& c) { return c.LogFile.str(); },
     [](ConfigRecord& c) { EditText(c.LogFile, "Verdex Logfile? : ", 60, Clean::Upper); }},
    {1, 21,
     "[Y] Log Level to Use   : ", [](const ConfigRecord& c) { return LogLevelText(c.LogLevel); },
     [](ConfigRecord& c) { c.LogLevel = CycleUp(c.LogLevel, 1, 3); }},
    {1, 22, "[Z] Nuisance Calls", nullptr, NuisanceMenu},
};

// The items run A to Z in order, so the keys ReadChoice accepts are the items' own.
constexpr bool ItemsRunAToZ() {
    // Must come first: with a shorter table the loop below would index past its end.
    if (std::size(kMainItems) != kItemKeys.size()) return false;
    for (std::size_t i = 0; i < kItemKeys.size(); ++i)
        if (kMainItems[i].Key() != kItemKeys[i]) return false;
    return true;
}
// Makes a missing, extra or misplaced item a build error rather than a key that does nothing.
static_assert(ItemsRunAToZ());

}  // namespace

// Draws without clearing first. MainMenu clears after each key, so a value that became shorter
// leaves no tail of the old one.
void DrawMainScreen(const ConfigRecord& c) {
    GotoXY(1, 1);
    ConsoleWrite(Center(kTitle, 79));
    ConsoleWriteLine();
    for (const MainItem& item : kMainItems) {
        GotoXY(item.x, item.y);
        ConsoleWrite(item.label);
        if (item.value != nullptr) ConsoleWrite(item.value(c));
    }
    GotoXY(1, 25);
    ConsoleWrite("Make Changes - (A-Z), [ESC]=Quit [?]");
}

// Matches the letter exactly, so key must be upper case; a character without an item does nothing.
void MainMenuItem(ConfigRecord& c, char key) {
    for (const MainItem& item : kMainItems)
        if (item.Key() == key) return item.act(c);
}

void MainMenu(ConfigRecord& config) {
    for (;;) {
        DrawMainScreen(config);
        // Column 35 is the question mark inside the "[?]" that ends the prompt line.
        GotoXY(35, 25);
        const char key = ReadChoice(kItemKeys);
        // Moves to where an item's prompt is to begin, since FieldEdit writes at the current
        // cursor position.
        GotoXY(1, 25);
        if (key != kKeyEscChar) MainMenuItem(config, key);
        GotoXY(1, 25);
        // Cleared before the ESC test, so leaving the menu hands back an empty screen too.
        ClrScr();
        if (key == kKeyEscChar) return;
    }
}
