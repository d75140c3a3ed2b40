// The phone screening lists read before anybody is dialled: forbidden numbers, pre-validated
// callers, the local-exchange translation table and the trashcan list of used numbers.
#pragma once

#include <string>
#include <string_view>

// True when the number holds nothing but digits, "-", "(", ")" and spaces. The number goes into
// the modem's dial command, where any other character could be read as a modem-string code.
bool IsDialSafeNumber(std::string_view number);

// True when one line of the forbidden-number list forbids the number: a plain line is a
// substring of the number; a line with "?" is a pattern, each "?" standing for one digit.
bool BadNumberLineMatches(std::string_view line, std::string_view number);

// True when the number is on the forbidden list in fileName. A missing list logs a warning and
// lets every number pass.
bool IsBadNumber(std::string_view fileName, std::string_view number);

// The validation key a pre-validation line offers the caller, or 0 when the line is not a
// candidate: its number (the first whole number in it, in any grouping) is the caller's, its
// name field (the rest without the number and "KEY=" letters) is his whole name, case and
// surrounding spaces aside, and a key follows its first "KEY=".
char PreValidationKey(std::string_view line, std::string_view name, std::string_view number);

// Looks the caller up in the pre-validation list in fileName; the line used is marked "* " and
// the list rewritten. Sets Door().PreValidated to the answer and, on true, leaves the
// validation record to apply in Door().Validation.
bool PreValidationLookup(std::string_view fileName, std::string_view name, std::string_view number);

// Applies one local-exchange line to the working number: true when its FROM begins the number,
// and then number becomes TO followed by the rest (at most 18 characters).
bool TranslateLine(std::string_view line, std::string& number);

// Runs Door().Phone ("1-" + the confirmed number) through StartDirectory\VRDXFON.LST: a
// matching line makes the call local (Door().CallbackAllowed) and rewrites Phone for dialling.
// A list that cannot be opened ends the run with code 6.
void TranslateNumber();

// How many lines of the trashcan list (Config.TrashcanList) hold the number, each line read
// with "1-" in front; the name column of the last match goes to Door().TrashcanMatchName.
int TrashcanCount(std::string_view number);
