// The caller confirms, or re-types, the number he is calling from.
#pragma once

// Leaves the number to work on in Door().Phone: the record's voice phone, or what the caller
// typed when he said it was not his number (asked only when Config.AllowFonChange is on).
void ConfirmPhone();
