// The caller confirms the number he is calling from, or types the right one. Either way the
// number leaves here in the one grouping every list and the dialer work with.
#include "door/phone_confirmation.h"

#include <optional>
#include <string>

#include "bbsdata/phone_form.h"
#include "run/door_state.h"
#include "terminal/dialogue.h"

void ConfirmPhone() {
    DoorState& door = Door();
    const std::optional<std::string> usable = CanonicalPhone(door.Caller.VoicePhone.str());
    // A stored number that is no whole number stays as it was when the caller may not change
    // it: the decision refuses it before any list is read.
    door.Phone.assign(usable ? *usable : door.Caller.VoicePhone.str());
    if (!door.Config.AllowFonChange) return;
    // Nor is it offered: the caller types his number as if he had said it was not his.
    bool offer = usable.has_value();
    // A typed number is offered for confirmation again, so a slip of the finger can be put
    // right before anybody is dialled.
    while (!offer || AskYesNo("Is this the number your Calling From " + door.Phone.str() +
                              " ? (Y/N) ") != 'Y') {
        offer = true;
        NewLine();
        door.Phone.assign(ReadPhone("Enter Your Phone Number ###-###-#### : "));
        NewLine();
    }
    NewLine();
}
