// The phone book: what happens when the modem dials a number.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modemsim/at_commands.h"
#include "modemsim/caller_script.h"

namespace modemsim {

// Who is at the far end once a call is answered.
enum class CallerKind { None, Script, Human };

struct Outcome {
    int rings = 0;                   // RINGING replies before the result
    bool silent = false;             // the modem never answers the dial command
    Reply reply{Result::NoCarrier};  // the result; Connect answers the call
    CallerKind caller = CallerKind::None;
    std::shared_ptr<const CallerScript> script;
    int delayMs = 3000;                    // before each RINGING and before the result
    std::optional<std::string> replyText;  // sent as it stands in place of the result's reply
};

struct PhoneEntry {
    std::string digits;  // the number's digits; empty for the catch-all "*"
    bool any = false;
    std::vector<Outcome> outcomes;  // attempt 1, 2, ...; the last one repeats
};

struct PhoneBook {
    std::vector<PhoneEntry> entries;
    std::map<std::string, int> attempts;  // calls made so far, by dialled digits
};

// The phone book format, as --help shows it.
extern const char* const kPhoneBookHelp;

// Parses one outcome ("RINGING CONNECT 2400 script=a.scr delay=500"); scripts are read from
// dir. False with error at a fault.
bool ParseOutcome(std::string_view text, const std::string& dir, Outcome& outcome,
                  std::string& error);
// Parses a phone book; caller scripts named in it are read relative to dir.
bool ParsePhoneBook(std::string_view text, const std::string& dir, PhoneBook& book,
                    std::string& error);
bool LoadPhoneBook(const std::string& path, PhoneBook& book, std::string& error);

// The outcome of the next call to the number dialled (modifiers and punctuation ignored),
// counting the attempt; nullptr when the book has no entry for it.
const Outcome* NextOutcome(PhoneBook& book, std::string_view dialled);

}  // namespace modemsim
