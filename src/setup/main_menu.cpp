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

constexpr std::string_view kTitle = "Verdex v1.00S - \"Remote Validation Manager\" - Setup Utility";
constexpr std::string_view kItemKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// HangupOnUser's choices in the order the menu steps through them.
constexpr uint8_t kHangupOrder[] = {kHangupAlways, kHangupNever, kHangupLdOnly, kHangupBadPwOnly,
                                    kHangupBadPwOrLd};
constexpr std::string_view kHangupNames[] = {"Always", "Never", "LD Only", "Bad PW Only",
                                             "Bad PW or LD"};

void Put(int x, int y, std::string_view label, std::string_view value = {}) {
    GotoXY(x, y);
    ConsoleWrite(label);
    ConsoleWrite(value);
}

std::string DisabledUnlessRules(const ConfigRecord& config, std::string_view value) {
    return config.RulesDownload == 0 ? std::string("Disabled") : std::string(value);
}

// A text item's field: its prompt, width and how the typed text becomes the setting.
enum class Clean { Path, ScreenName, Upper };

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

void StepRules(ConfigRecord& config) {
    const bool both = config.RulesDownload == 1 && config.RulesForced == 1;
    config.RulesDownload = both ? 0 : 1;
    const bool bothNow = config.RulesDownload == 1 && config.RulesForced == 1;
    config.RulesForced = bothNow ? 0 : 1;
}

void StepHangup(ConfigRecord& config) {
    const std::size_t n = std::size(kHangupOrder);
    for (std::size_t i = 0; i < n; ++i) {
        if (config.HangupOnUser & kHangupOrder[i]) {
            config.HangupOnUser = kHangupOrder[(i + 1) % n];
            return;
        }
    }
}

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

uint8_t CycleUp(uint8_t value, uint8_t bottom, uint8_t top) {
    return value < top ? static_cast<uint8_t>(value + 1) : bottom;
}

void DrawMainScreen(const ConfigRecord& c) {
    GotoXY(1, 1);
    ConsoleWrite(Center(kTitle, 79));
    ConsoleWriteLine();
    Put(1, 3, "[A] Validation Key Menu ");
    Put(40, 3, "[B] Dial Attempts      : ", TwoDigits(c.DialAttempts));
    Put(1, 4, "[C] # of Phone Vals.   : ", TwoDigits(c.PhoneValidations));
    Put(40, 4, "[D] Timeout Minutes    : ", TwoDigits(c.TimeoutMinutes));
    Put(1, 5, "[E] Send BEEPS [y/n]   : ", YesNo(c.SendBeeps));
    Put(40, 5, "[F] Allow FON Change   : ", YesNo(c.AllowFonChange));
    Put(1, 6, "[G] Rules are DL'able  : ", RulesText(c));
    Put(40, 6, "[H] Protocol GSZ/DSZ   : ", ProtocolText(c));
    Put(1, 7, "[I] Allow LD Calls     : ", YesNo(c.AllowLdCalls));
    Put(40, 7, "[J] Add SysOp Comment  : ", YesNo(c.AddSysOpComment));
    Put(1, 8, "[K] Hangup on User     : ", HangupText(c.HangupOnUser));
    Put(40, 8, "[L] # of User Aborts   : ",
        c.UserAborts == 0 ? std::string("Disabled") : TwoDigits(c.UserAborts));
    Put(1, 9, "[M] Add VOICE to Trash : ", YesNo(c.AddVoiceToTrash));
    Put(1, 10, "[N] Path to your BBS   : ", c.BbsPath.str());
    Put(1, 11, "[O] Modem Settings     : ");
    Put(1, 12, "[P] Opening Screen     : ", c.OpeningScreen.str());
    Put(1, 13, "[Q] Not Local Screen   : ", c.NotLocalScreen.str());
    Put(1, 14, "[R] Pre-Validate MSG   : ", c.PreValidateScreen.str());
    Put(1, 15, "[S] Post-Validate MSG  : ", c.PostValidateScreen.str());
    Put(1, 16, "[T] Already Val'd MSG  : ", c.AlreadyValidScreen.str());
    Put(1, 17, "[U] Pre-DL-Rules MSG   : ", DisabledUnlessRules(c, c.PreDownloadScreen.str()));
    Put(1, 18, "[V] BBS Rules File     : ", DisabledUnlessRules(c, c.RulesFile.str()));
    Put(1, 19, "[W] Trashcan FON List  : ", c.TrashcanList.str());
    Put(1, 20, "[X] Verdex Logfile     : ", c.LogFile.str());
    Put(1, 21, "[Y] Log Level to Use   : ", LogLevelText(c.LogLevel));
    Put(1, 22, "[Z] Nuisance Calls");
    Put(1, 25, "Make Changes - (A-Z), [ESC]=Quit [?]");
}

void MainMenuItem(ConfigRecord& c, char key) {
    switch (key) {
        case 'A':
            return ValidationKeyMenu(c);
        case 'B':
            c.DialAttempts = CycleUp(c.DialAttempts, 1, 10);
            return;
        case 'C':
            c.PhoneValidations = CycleUp(c.PhoneValidations, 1, 10);
            return;
        case 'D':
            c.TimeoutMinutes = CycleUp(c.TimeoutMinutes, 1, 10);
            return;
        case 'E':
            return Toggle(c.SendBeeps);
        case 'F':
            return Toggle(c.AllowFonChange);
        case 'G':
            return StepRules(c);
        case 'H':
            if (c.Protocol == kProtocolGsz)
                c.Protocol = kProtocolDsz;
            else if (c.Protocol == kProtocolDsz)
                c.Protocol = kProtocolGsz;
            return;
        case 'I':
            return Toggle(c.AllowLdCalls);
        case 'J':
            return Toggle(c.AddSysOpComment);
        case 'K':
            return StepHangup(c);
        case 'L':
            c.UserAborts = CycleUp(c.UserAborts, 0, 10);
            return;
        case 'M':
            return Toggle(c.AddVoiceToTrash);
        case 'N':
            return EditText(c.BbsPath, "PATH to your BBS? : ", 40, Clean::Path);
        case 'O':
            return ModemMenu(c);
        case 'P':
            return EditText(c.OpeningScreen,
                            "Screen Displayed 1st - (To ALL Users - Opening Screen)? : ", 8,
                            Clean::ScreenName);
        case 'Q':
            return EditText(c.NotLocalScreen,
                            "Filename of the Screen Sent if User is Not a Local Call? : ", 8,
                            Clean::ScreenName);
        case 'R':
            return EditText(c.PreValidateScreen, "Screen after Phone # is Verified? : ", 8,
                            Clean::ScreenName);
        case 'S':
            return EditText(c.PostValidateScreen, "Screen sent after user is Validated? : ", 8,
                            Clean::ScreenName);
        case 'T':
            return EditText(c.AlreadyValidScreen,
                            "Screen if the users phone# is already validated? : ", 8,
                            Clean::ScreenName);
        case 'U':
            return EditText(c.PreDownloadScreen,
                            "Screen prior to asking the user to DL the BBS Rules? : ", 8,
                            Clean::ScreenName);
        case 'V':
            return EditText(c.RulesFile, "BBS Rules file? : ", 40, Clean::Upper);
        case 'W':
            ConsoleWriteLine(
                "Filename or FULL path & filename to your \"PHONE NUMBER\" trashcan file?");
            return EditText(c.TrashcanList, ": ", 30, Clean::Upper);
        case 'X':
            return EditText(c.LogFile, "Verdex Logfile? : ", 60, Clean::Upper);
        case 'Y':
            c.LogLevel = CycleUp(c.LogLevel, 1, 3);
            return;
        case 'Z':
            return NuisanceMenu(c);
        default:
            return;
    }
}

void MainMenu(ConfigRecord& config) {
    for (;;) {
        DrawMainScreen(config);
        GotoXY(35, 25);
        const char key = ReadChoice(kItemKeys);
        GotoXY(1, 25);
        if (key != kKeyEscChar) MainMenuItem(config, key);
        GotoXY(1, 25);
        ClrScr();
        if (key == kKeyEscChar) return;
    }
}
