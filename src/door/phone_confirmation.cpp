// The caller confirms the number he is calling from, or types the right one.
#include "door/phone_confirmation.h"

#include <string>

#include "run/door_state.h"
#include "terminal/dialogue.h"

void ConfirmPhone() {
    DoorState& door = Door();
    door.Phone.assign(door.Caller.VoicePhone.str());
    if (!door.Config.AllowFonChange) return;
    // A typed number is offered for confirmation again, so a slip of the finger can be put
    // right before anybody is dialled.
    while (AskYesNo("Is this the number your Calling From " + door.Phone.str() + " ? (Y/N) ") !=
           'Y') {
        NewLine();
        door.Phone.assign(ReadPhone("Enter Your Phone Number ###-###-#### : "));
        NewLine();
    }
    NewLine();
}
