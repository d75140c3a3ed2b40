// One form for every phone number the door screens and dials, so a number cannot slip past a
// list by being written with other grouping than the list's entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The number in the form the phone entry makes ("404-555-1212"): exactly ten digits, written
// with nothing but digits, "-", "(", ")", "." and spaces. None for anything else.
std::optional<std::string> CanonicalPhone(std::string_view text);

// A list entry (a number or a pattern whose "?" stand for digits) brought to the same form:
// ten digit places, or eleven behind a leading "1", become "###-###-####"; seven written as a
// local number become "###-####". An entry of any other shape is answered as it stands.
std::string CanonicalListNumber(std::string_view entry);
