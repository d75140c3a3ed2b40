// Phone numbers brought to one grouping: the stored number before the caller confirms it, and
// each list entry before it is compared with that number.
#include "bbsdata/phone_form.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSeparator(char c) {
    return c == '-' || c == '(' || c == ')' || c == '.' || c == ' ';
}

// The digit places of text (digits, and "?" when wildcards are allowed) when every other
// character is a separator; none otherwise.
std::optional<std::string> DigitPlaces(std::string_view text, bool wildcards) {
    std::string places;
    for (char c : text) {
        if (IsDigit(c) || (wildcards && c == '?'))
            places.push_back(c);
        else if (!IsSeparator(c))
            return std::nullopt;
    }
    return places;
}

std::string Grouped(std::string_view places) {
    if (places.size() == 7)
        return std::string(places.substr(0, 3)) + "-" + std::string(places.substr(3));
    return std::string(places.substr(0, 3)) + "-" + std::string(places.substr(3, 3)) + "-" +
           std::string(places.substr(6));
}

}  // namespace

std::optional<std::string> CanonicalPhone(std::string_view text) {
    const std::optional<std::string> places = DigitPlaces(text, false);
    if (!places || places->size() != 10) return std::nullopt;
    return Grouped(*places);
}

std::string CanonicalListNumber(std::string_view entry) {
    std::optional<std::string> places = DigitPlaces(entry, true);
    if (!places) return std::string(entry);
    // No area code begins with 1: eleven places behind a 1 are a long distance number, and
    // ten places behind one are the start of one, a pattern kept as written.
    if (places->size() == 11 && (*places)[0] == '1') places->erase(0, 1);
    if (places->size() == 10 && (*places)[0] != '1') return Grouped(*places);
    // Seven places are a local number only when written as one ("5551212", "555-1212"), not
    // the start of a longer one ("404-555-1").
    if (places->size() == 7) {
        std::string compact;
        for (char c : entry)
            if (c != ' ') compact.push_back(c);
        if (compact.size() == 7 || (compact.size() == 8 && compact[3] == '-'))
            return Grouped(*places);
    }
    return std::string(entry);
}
