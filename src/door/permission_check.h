// The start-up's look at who may write the door's directory and its lists.
#pragma once

// Says once, on standard error and in the activity log, which of the door's directory and
// lists every user of the machine may write: anyone could plant links or entries there.
void WarnOfFilesOthersMayWrite();
