// The caller confirms, or re-types, the number he is calling from.
#pragma once

// Leaves the number to work on in Door().Phone as "###-###-####": the record's voice phone, or
// what the caller typed when he said it was not his number or the stored one is no whole number
// (asked only when Config.AllowFonChange is on; without it such a number is left as stored, and
// the decision refuses it).
void ConfirmPhone();
