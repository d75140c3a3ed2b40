// The callback decision. The checks run in a fixed order and the first that decides ends it:
// forbidden number, pre-validation, translation, nuisance, then the callback itself. So a
// forbidden number is refused even for a pre-validated caller, and a pre-validated caller is
// validated even when his number is long distance or a nuisance.
#include "door/callback_decision.h"

#include <string>

#include "bbsdata/mail.h"
#include "bbsdata/nuisance.h"
#include "bbsdata/phone_form.h"
#include "bbsdata/screening.h"
#include "bbsdata/validation.h"
#include "callback/dial_screen.h"
#include "common/config_record.h"
#include "common/file_queries.h"
#include "platform/dos/exit.h"
#include "platform/dos/paths.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "terminal/dialogue.h"
#include "terminal/display_file.h"

namespace {

constexpr std::string_view kDoorSender = "Verdex v1.01 Standard ";

void ShowScreen(std::string_view name) {
    ShowDisplayFile(JoinPath(Door().StartDirectory, name));
}

// A message from a template that the SysOp may or may not have provided; none without it.
void TemplateMail(std::string_view templateName, std::string_view sender,
                  std::string_view addressee) {
    if (FileExists(templateName, Door().LastDosError))
        LogLine(MailFromTemplate(templateName, sender, addressee));
}

[[noreturn]] void RefuseNumber() {
    const std::string confirmed = Door().ConfirmedPhone.str();
    SendText(confirmed + " is NOT a legal number... Verdex Aborting...");
    Halt(kExitBadNumber);
}

}  // namespace

bool HangupMarksLongDistance(unsigned hangupOnUser) {
    return (hangupOnUser & (kHangupLdOnly | kHangupBadPwOrLd)) != 0;
}

void DecideCallback() {
    DoorState& door = Door();
    const ConfigRecord& config = door.Config;
    NewLine();
    door.ConfirmedPhone.assign(door.Phone.str());
    const std::string confirmed = door.ConfirmedPhone.str();
    SendText("Please Wait, Verifying Your Phone Number ");
    NewLine();

    if (IsBadNumber(JoinPath(door.StartDirectory, "VRDX_BAD.FON"), confirmed)) RefuseNumber();
    // Every list compares numbers in one grouping: one that cannot be brought to it (the
    // stored number kept because the caller may not type another) is screened by none, so it
    // is refused like a forbidden one.
    if (CanonicalPhone(confirmed) != confirmed) RefuseNumber();

    if (PreValidationLookup(JoinPath(door.StartDirectory, "PRE_VAL.LST"),
                            door.Caller.RealName.str(), confirmed)) {
        LogLine("Pre-Validation Check on User Passed!");
        ValidateCaller();
        Halt(kExitNormal);
    }

    door.CallbackAllowed = false;
    door.Phone.assign("1-" + door.Phone.str());
    TranslateNumber();
    NewLine();

    if (config.TrackNuisance && NuisanceCount(door.Phone.str()) >= config.NuisanceCalls) {
        if (config.LowerNuisanceSl) LowerNuisanceLevel();
        ShowScreen(config.NuisanceScreen.str());
        Halt(kExitNuisance);
    }

    if (!door.CallbackAllowed) {  // no local exchange matched: long distance
        if (config.AllowLdCalls) door.CallbackAllowed = true;
        if (config.LongDistanceKey != kNoKey)
            door.ValidationKey = static_cast<char>(config.LongDistanceKey);
        if (HangupMarksLongDistance(config.HangupOnUser) && door.CallbackAllowed)
            door.HangUpAtExit = true;
    }

    if (door.CallbackAllowed && TrashcanCount(confirmed) < config.PhoneValidations) {
        // The number ends up in the modem's dial command, where anything but digits and the
        // usual punctuation could be taken as a modem-string code (the grouping above already
        // holds nothing else; this stays as the dial command's own guard).
        if (!IsDialSafeNumber(confirmed)) RefuseNumber();
        ShowScreen(config.PreValidateScreen.str());
        SendText("Your Number Has Been Approved - Verdex Will Dial " + door.Phone.str());
        NewLine();
        if (AskYesNo("Do you want to Continue ? (Y/N) ") == 'Y') {
            // The dialer starts by hanging up, perhaps by DTR at once: the answer's echo
            // reaches the caller first.
            LetOutputDrain();
            ShowDialScreen();
            return;
        }
        NewLine();
        Halt(kExitUserDeclined);
    }

    if (door.CallbackAllowed) {
        ShowScreen(config.AlreadyValidScreen.str());
        LogLine(door.Phone.str() + " has already been validated!");
        TemplateMail("VRDXTRSH.TPL", door.SysOpName.str(), door.Caller.UserName.str());
        return;
    }

    ShowScreen(config.NotLocalScreen.str());
    LogLine(door.Phone.str() + " is not a local call!");
    TemplateMail("NOTLOCAL.TPL", door.SysOpName.str(), door.Caller.UserName.str());
    TemplateMail("LD_ALERT.TPL", kDoorSender, door.SysOpName.str());
}
