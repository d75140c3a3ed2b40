// The door's run: presets, start-up, the phone confirmation and the callback decision. The run
// is one straight line; every way out is an end with an exit code through the exit handler.
#include "door/startup.h"

#include <string>

#include "bbsdata/nuisance.h"
#include "bbsdata/tag_files.h"
#include "callback/dialer.h"
#include "common/date_time.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "door/busy_file.h"
#include "door/callback_decision.h"
#include "door/com_port_init.h"
#include "door/exit_handler.h"
#include "door/permission_check.h"
#include "door/phone_confirmation.h"
#include "maintenance/maintenance.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_config.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "platform/host/line_notices.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "records/records.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "terminal/dialogue.h"
#include "terminal/display_file.h"
#include "terminal/status_bars.h"
#include "terminal/timers.h"

namespace {

constexpr char kBel = '\a';

// Hex letters are accepted whatever the base, so the caller must also refuse a digit that is not
// below its base. -1 marks a character that is no digit at all.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller's record, and record 0 whose security level marks a new user.
void LookUpCaller() {
    DoorState& door = Door();
    RecordFile users(sizeof(UserRecord));
    const std::string userFile = LocateTagFile(door.Status, TagFile::User);
    if (users.Open(userFile, door.FileShareMode) != kDosOk) {
        HaltOnTagFile(kExitUserFile, door.Status, userFile);
    }
    // Each failure names the file and the reason of the call that failed (a short read says
    // how short) on standard error.
    if (users.Seek(0) != kDosOk || users.Read(&door.Caller) != kDosOk)
        HaltOnTagFile(kExitUserFile, door.Status, userFile);
    // Must be taken here: the second read below overwrites door.Caller, and record 0 with it.
    door.NewUserLevel = door.Caller.SL;
    // The number was cut to a signed 16-bit value, so a parameter of 40000 arrives as -25536 and
    // ends the run here instead of reaching Seek.
    if (door.UserNumber < 0 || users.Seek(door.UserNumber) != kDosOk)
        HaltOnTagFile(kExitUserFile, door.Status, userFile);
    if (users.Read(&door.Caller) != kDosOk) {
        ConsoleWriteLine("Unable to Read User.lst");
        HaltOnTagFile(kExitUserFile, door.Status, userFile);
    }
    door.CallerTimeUsedAsRead = door.Caller.TimeUsed;

    door.CallerAge = static_cast<uint8_t>(AgeFromBirthDate(door.Caller.BirthDate));
    std::string attempt =
        "Validation attempt on : " + door.Caller.RealName.str() + " #" + IntToText(door.UserNumber);
    if (door.Config.AdultAge > 0) attempt += " Age:" + IntToText(door.CallerAge);
    LogLine(attempt);

    // Any difference from record 0's level counts as validated, a lower level as much as a higher
    // one.
    if (door.Caller.SL != door.NewUserLevel) {
        SendText("You Are Already Validated");
        NewLine();
        Halt(kExitAlreadyValidated);
    }
    SendText("You Need to be Validated");
    users.Close();
    NewLine();
}

// The first VALIDATE.DAT record whose key byte is the chosen key; a record that cannot be read
// is reported and passed over.
void FindValidationRecord() {
    DoorState& door = Door();
    RecordFile validations(sizeof(ValidationRecord));
    const std::string validateFile = LocateTagFile(door.Status, TagFile::Validation);
    if (validations.Open(validateFile, door.FileShareMode) != kDosOk) {
        HaltOnTagFile(kExitValidateFile, door.Status, validateFile);
    }
    // With no records the loop makes no turn, and the run ends below as a key that was not found.
    const int64_t count = validations.RecordCount();
    bool found = false;
    for (int64_t n = 0; n < count && !found; ++n) {
        ValidationRecord record{};
        if (validations.Seek(n) != kDosOk || validations.Read(&record) != kDosOk) {
            ConsoleWriteLine("Unable to Read Validate.dat");
            continue;
        }
        // The cast matches the one StartUp applies to the chosen key, so key bytes of 128 and
        // above compare equal too.
        if (static_cast<char>(record.Key) == door.ValidationKey) {
            door.Validation = record;
            found = true;
        }
    }
    validations.Close();
    if (!found) {
        SendText(std::string(1, kBel) +
                 "Error Accessing Validation Information. Please Inform the SysOp!");
        Halt(kExitNoValidationKey);
    }
}

}  // namespace

// Reads from left to right in one pass, and the first character that does not fit makes the whole
// result 0, not just the rest: "12x" and "12 " both give 0. "$1F" gives 1 * 16 + 15 = 31.
uint16_t ParseNumberParameter(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // The sign comes before the "$": "-$10" is read as minus 16, while "$-10" gives 0 because "-"
    // is no hex digit.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return 0;
    uint16_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base) return 0;
        // The cast keeps the low 16 bits at each step, so "70000" becomes 70000 - 65536 = 4464.
        value = static_cast<uint16_t>(value * base + digit);
    }
    // A negative number leaves as its 16-bit complement: "-5" gives 65531, which the int16_t casts
    // in ParseCommandLine turn back into -5.
    return negative ? static_cast<uint16_t>(0u - value) : value;
}

// Needs all five parameters, as at() throws on a missing one; StartUp checks the count first. Text
// that is no number becomes 0, so a mistyped baud rate or port is then handled as a local console.
void ParseCommandLine() {
    DoorState& door = Door();
    const auto& args = door.Arguments;
    door.Baud = ParseNumberParameter(args.at(0));
    int16_t minutes = static_cast<int16_t>(ParseNumberParameter(args.at(1)));
    // The signed value is held between 5 and 450: "0", unreadable text and 40000 (negative after
    // the cast) all give 5 minutes.
    if (minutes < 5) minutes = 5;
    if (minutes > 450) minutes = 450;
    door.MinutesAllowed = minutes;
    door.UserNumber = static_cast<int16_t>(ParseNumberParameter(args.at(2)));
    door.AnsiEnabled = args.at(3) == "1";
    door.ComPortNumber = ParseNumberParameter(args.at(4));
}

// "/door/VERDEX.EXE" gives "/door/VERDEX"; a path without a dot comes back whole.
std::string ProgramName(std::string_view programPath) {
    const std::size_t dot = programPath.find('.');
    return std::string(dot == std::string_view::npos ? programPath : programPath.substr(0, dot));
}

// StartUp relies on the Halt at the end: were this to return, ParseCommandLine would run with the
// wrong number of parameters.
void ShowUsage() {
    const std::string name = ProgramName(Door().ProgramPath);
    ConsoleWriteLine("\a\aUsage for Verdex is: " + name + " %1 %2 %3 %6 %7");
    ConsoleWriteLine();
    ConsoleWriteLine("%1=Users Baud Rate - Or Locked Rate if you are LOCKED");
    ConsoleWriteLine("%2=Users Time Left Online");
    ConsoleWriteLine("%3=User Number Passed From TAG v2.6c1");
    ConsoleWriteLine("%6=ANSI On/Off");
    ConsoleWriteLine("%7=Comport Number (Hard Code This if you have problems [1-4])");
    ConsoleWriteLine();
    ConsoleWriteLine(" Update Trashcan Phone List: \"" + name + " /M\"");
    ConsoleWriteLine(" To Create a NEW Trashcan File Simply Execute FONBUILD.EXE ");
    ConsoleWriteLine();
    Halt(kExitBadParameters);
}

// The bytes are code page 437 box and block characters, so each counts as one column. A middle
// line is 9 + 1 + 60 + 1 + 9 = 80 and the last is 13 + 59 + 8 = 80; text put in the box must stay
// 60 wide. The block in column 72 and the bottom row ending there form the shadow.
std::vector<std::string> TitleBannerLines() {
    const std::string margin(9, ' ');
    const std::string tail = std::string(1, '\xDB') + std::string(8, ' ');
    const std::string rule(60, '\xC4');
    return {
        margin + '\xDA' + rule + '\xBF' + margin,
        margin + '\xB3' + "   Verdex v1.01S - AutoValidation Manager for TAG v2.6c1    " + '\xB3' +
            tail,
        margin + '\xC3' + rule + '\xB4' + tail,
        margin + '\xB3' + Center(kNoticeLine, 60) + '\xB3' + tail,
        margin + '\xC0' + rule + '\xD9' + tail,
        std::string(13, ' ') + std::string(59, '\xDF') + std::string(8, ' '),
    };
}

void ShowTitleBanner() {
    NewLine();
    // No line break is sent between the lines: each is as wide as the 80-column window StartUp
    // sets.
    for (const std::string& line : TitleBannerLines()) SendText(line);
    NewLine();
    NewLine();
    NewLine();
    PressAnyKey();
}

void StartUp() {
    DoorState& door = Door();

    // Settled first, because the configuration, status, user and validation files below are all
    // opened with this mode.
    if (ShareInstalled()) {
        ConsoleWriteLine("Share Detected..");
        door.FileShareMode = kOpenDenyNone;
    } else {
        door.FileShareMode = kOpenCompatible;
    }

    // Must come before the count, which would send a lone "/M" to the usage text.
    if (!door.Arguments.empty() && UpperCase(door.Arguments[0]) == "/M") TrashcanMaintenance();
    if (door.Arguments.size() != 5) ShowUsage();

    ParseCommandLine();
    if (door.ComPortNumber == 0 || door.Baud == 0) {
        door.LocalConsole = true;
        ConsoleWriteLine(std::string(1, kBel) +
                         "Verdex can't validate phone numbers from a local console!");
        Delay(3000);
        Halt(kExitLocalConsole);
    }

    ComPortInit();
    if (!com_carrier()) {
        // A line that opened but showed no modem behind it is the host's to fix: say what
        // was seen, or the run ends as a plain lost carrier with nothing to go on.
        if (const std::string seen = LastLineWarning(); !seen.empty())
            NoteHostFailure(kExitCarrierLost, "COM" + IntToText(door.ComPortNumber) + " " + seen,
                            "", Host().ComDeviceOrigin(door.ComPortNumber));
        Halt(kExitCarrierLost);
    }

    // Rows 3 to 23 make 21 rows, so while this window stands the exit handler's ClearLocalRow23
    // does nothing.
    Window(1, 3, 80, 23);
    door.StartTime = door.LastActivity = NowSeconds();

    // The log level, the abort limit, the age limit and the keys used below are known only after
    // this.
    LoadConfig(door.Config, door.TimeoutSeconds, door.FileShareMode, &door.LastDosError);
    LogRunHeader();
    if (door.Config.LogLevel >= 2) LogLine(ComLineText(door.ComPortNumber));
    WarnOfFilesOthersMayWrite();
    LoadStatus(door.Config, door.Status, door.FileShareMode);

    // A refused run ends with the normal code, and the exit handler leaves the other node's busy
    // file in place.
    if (!ClaimBusyFile(door.StartDirectory)) {
        SendText("Another NODE is using Verdex right now. Please try it again");
        NewLine();
        SendText("in a couple of minutes. ");
        NewLine();
        LogLine("Verdex is being used by anaother node...");
        Halt(kExitNormal);
    }

    door.SysOpName.assign(
        ReadUserName(door.Status, door.Status.SysOpUserNumber, door.Caller, door.FileShareMode));
    LookUpCaller();

    // A limit of 0 turns the check off. With 3, a caller with two noted aborts goes on and one
    // with three is refused. The name comes from LookUpCaller, so this cannot move above it.
    if (door.Config.UserAborts > 0 &&
        UserAbortCount(door.Caller.RealName.str()) >= door.Config.UserAborts) {
        SendText("You have aborted this door 1 to many times. Door is no longer available!");
        Halt(kExitUserAborts);
    }

    // With an AdultAge of 18, a caller of 17 gets KidsKey and one of 18 AdultKey; an AdultAge of 0
    // gives everyone AdultKey. FindValidationRecord searches for the key chosen here.
    const bool child = door.Config.AdultAge > 0 && door.CallerAge < door.Config.AdultAge;
    door.ValidationKey = static_cast<char>(child ? door.Config.KidsKey : door.Config.AdultKey);
    door.Phone.assign(door.Caller.VoicePhone.str());

    FindValidationRecord();
    DrawOnlineStatus();
    ShowTitleBanner();
    ShowDisplayFile(JoinPath(door.StartDirectory, door.Config.OpeningScreen.str()));
}

// The serial shutdown is registered before the exit handler, which keeps the port open for the
// goodbye. The start directory and arguments are stored before the handler goes in, as its report
// lines quote them.
void PrepareRun(const std::vector<std::string>& args, std::string_view programPath) {
    RegisterComShutdown();
    DoorState& door = Door();
    door.StartDirectory = CurrentDirectory();
    door.Arguments = args;
    door.ProgramPath = std::string(programPath);
    InstallExitHandler();

    door.LastDosError = 0;
    ClrScr();
    PresetDoorState();
}

// Each step depends on the one before: StartUp fills the caller, the validation record and the
// first phone number, ConfirmPhone settles that number, and DecideCallback works from the result.
// If none of them ends the run, it ends here with the normal code.
void RunDoor(const std::vector<std::string>& args, std::string_view programPath) {
    PrepareRun(args, programPath);
    UseCallbackDialer();
    StartUp();
    ConfirmPhone();
    DecideCallback();
    Halt(kExitNormal);
}
