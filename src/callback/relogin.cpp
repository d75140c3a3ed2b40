// The re-login: a short ball-game patter, then the password with three strikes. Neither the
// typed text nor the stored password ever goes into the log.
#include "callback/relogin.h"

#include <string>

#include "bbsdata/validation.h"
#include "common/config_record.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "terminal/dialogue.h"
#include "terminal/status_bars.h"

namespace {

constexpr uint8_t kFormFeed = 12;
constexpr int kStrikesOut = 3;
constexpr std::size_t kMaxPassword = 16;

void SendLine(const std::string& text) {
    SendText(text);
    NewLine();
}

}  // namespace

void WelcomeBack() {
    DoorState& door = Door();
    const std::string bbsName = door.Status.BbsName.str();
    const std::string sysOp = door.Status.SysOpDisplayName.str();

    // The dialing screen goes; rows 1, 2, 24 and 25 are the online status bars again.
    ClrScr();
    Window(1, 3, 80, 23);
    com_purge_rx();
    com_purge_tx();
    // The caller's modem needs a moment after CONNECT before his terminal shows anything.
    Delay(door.Baud <= 9600 ? 4000 : 500);
    SendChar(kFormFeed);
    DrawOnlineStatus();
    NewLine();

    SendLine("Welcome back to " + bbsName);
    SendLine("Your pitcher for today will be " + sysOp + ", " + " Throws HEAT!");
    SendLine("At the plate is " + door.Caller.RealName.str() + " a known power hitter!");
    SendLine("The count is \"3 Balls\", \"No Strikes\" with \"2 outs\" in the 9th inning!");
    SendLine("The Bases are loaded and your team is behind by 1 run");

    int16_t strikes = 0;
    bool accepted = false;
    do {
        std::string typed = ReadPassword("Enter Your Password : ");
        if (typed.size() > kMaxPassword) typed.resize(kMaxPassword);
        // Only the length is kept, for the masked password of the screens and templates.
        door.TypedPasswordLength = static_cast<uint8_t>(typed.size());
        NewLine();
        if (typed == door.Caller.Password.str()) {
            LogLine("Correct PASSWORD entered");
            accepted = true;
        } else {
            ++strikes;
        }
        if (accepted) {
            SendText("HOME RUN the crowd goes WILD!");
        } else {
            SendText("Incorrect Password Entered - Strike " + IntToText(strikes));
            LogLine("Incorrect Password Attempt #" + IntToText(strikes));
            NewLine();
        }
        if (strikes == 2 && !accepted)
            SendText("Your Coach YELLS, Wake up, 3 Balls / 2 Strikes, The Game Rides on You!!!");
        NewLine();
    } while (!accepted && strikes < kStrikesOut);

    if (!accepted) {
        SendText(sysOp + " just retired you to save the game for " + bbsName);
        if (door.Config.HangupOnUser & (kHangupBadPwOnly | kHangupBadPwOrLd))
            door.HangUpAtExit = true;
        Halt(kExitBadPassword);
    }
    ValidateCaller();
}
