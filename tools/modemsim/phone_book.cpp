// Reading the phone book and choosing the outcome of a call.
#include "modemsim/phone_book.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "modemsim/script_text.h"

namespace modemsim {

// Turns phone book text into numbers with lists of outcomes, then picks one outcome for each call.
// LoadPhoneBook reads the file and passes its text to ParsePhoneBook, which cuts each line into a
// number and bar-separated parts and gives each part to ParseOutcome. Caller scripts are loaded
// during that parse, so an unreadable script fails the whole book before a call is made.
// NextOutcome then matches dialled digits against the entries and advances a count kept in the
// book itself.
const char* const kPhoneBookHelp =
    R"(Phone book (one number a line; blank lines and lines starting with # are ignored):
  NUMBER OUTCOME [| OUTCOME ...]
  NUMBER is made of digits, blanks and ( ) - + . /; only its digits are compared with the
  digits dialled (1 (555) 123-4567 matches ATDT15551234567). "*" stands for every number
  not listed. A number not in the book gets NO CARRIER. The first call to a number takes
  the first outcome, the second call the second, and so on; the last outcome repeats.
  OUTCOME is [RINGING ...] RESULT [delay=MS], where each RINGING is one RINGING reply and
  RESULT is one of
    CONNECT [SPEED] [script=FILE | human]   answer: CONNECT SPEED, carrier on; the caller is
                                            the script FILE (relative to the phone book) or
                                            the person on the caller port; with neither, a
                                            silent caller
    BUSY | NO ANSWER | VOICE | NO CARRIER | NO DIALTONE | ERROR | OK | RING
    SILENCE                                 no reply at all
  delay=MS is the wait before each RINGING and before the result (default 3000; ERROR
  comes at once), counted from the CR of the dial command. The door's dialer throws away
  what comes in the first second after its dial command (the echo), so a delay under
  about 1500 can lose the reply. reply=TEXT sends TEXT as it stands in place of the
  result's own reply, whatever the V and X settings: reply="\r\n9\r" for a numeric
  code, reply="C#NN%CT" for a garbled CONNECT (the carrier still comes up), reply="" for
  none. Words are case-insensitive.
  Example:
    555-1234  BUSY | RINGING CONNECT 2400 script=relogin.scr
    555-9999  NO ANSWER delay=500
    *         NO CARRIER
)";

namespace {

std::string Upper(std::string s) {
    // toupper is undefined for negative values, so a char above 127 has to pass through uint8_t
    // first.
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

// The whole word must be a number: "2400" passes, while "2400x", "-5" and a value too big for int
// do not. On false, value may already be changed ("2400x" leaves 2400 in it), so use it only on
// true.
bool ToInt(const std::string& word, int& value) {
    const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && value >= 0;
}

}  // namespace

// Reads left to right with i as the cursor: RINGING words, then the result, then the options. On
// false, outcome may be half filled.
bool ParseOutcome(std::string_view text, const std::string& dir, Outcome& outcome,
                  std::string& error) {
    outcome = Outcome{};
    std::vector<std::string> w;
    if (!SplitWords(text, w, error)) return false;
    size_t i = 0;
    while (i < w.size() && Upper(w[i]) == "RINGING") {
        ++outcome.rings;
        ++i;
    }
    if (i >= w.size()) {
        error = "an outcome needs a result";
        return false;
    }
    const std::string word = Upper(w[i++]);
    // This only peeks at the following word. The two-word results step over it themselves;
    // otherwise it is still there to be read as a speed or an option.
    const std::string next = i < w.size() ? Upper(w[i]) : "";
    bool connect = false;
    if (word == "CONNECT") {
        connect = true;
        outcome.reply = {Result::Connect, 0};
        int speed = 0;
        // The speed is optional: "CONNECT 2400 human" takes 2400 and moves on, while "CONNECT
        // human" leaves the speed at 0 and i on "human".
        if (i < w.size() && ToInt(w[i], speed)) {
            outcome.reply.speed = unsigned(speed);
            ++i;
        }
    } else if (word == "BUSY") {
        outcome.reply = {Result::Busy};
    } else if (word == "VOICE") {
        outcome.reply = {Result::Voice};
    } else if (word == "ERROR") {
        outcome.reply = {Result::Error};
        // Set before the options are read, so "ERROR delay=500" still waits 500 ms.
        outcome.delayMs = 0;
    } else if (word == "OK") {
        outcome.reply = {Result::Ok};
    } else if (word == "RING") {
        outcome.reply = {Result::Ring};
    } else if (word == "SILENCE") {
        outcome.silent = true;
    } else if (word == "NO" && next == "ANSWER") {
        outcome.reply = {Result::NoAnswer};
        ++i;
    } else if (word == "NO" && next == "CARRIER") {
        outcome.reply = {Result::NoCarrier};
        ++i;
    } else if (word == "NO" && next == "DIALTONE") {
        outcome.reply = {Result::NoDialtone};
        ++i;
    } else if (word == "NO" && next == "DIAL" && i + 1 < w.size() && Upper(w[i + 1]) == "TONE") {
        outcome.reply = {Result::NoDialtone};
        i += 2;
    } else {
        error = "unknown result " + w[i - 1];
        return false;
    }
    for (; i < w.size(); ++i) {
        // Option names are compared in upper case, but their values are cut from the original
        // word, so file names and reply texts keep their case.
        const std::string up = Upper(w[i]);
        if (up.rfind("DELAY=", 0) == 0) {
            if (!ToInt(w[i].substr(6), outcome.delayMs)) {
                error = "bad delay " + w[i];
                return false;
            }
        } else if (up.rfind("REPLY=", 0) == 0 && !outcome.silent) {
            // An empty text still sets the optional, which keeps reply="" apart from no reply= at
            // all. After SILENCE the word is refused as unexpected.
            outcome.replyText = w[i].substr(6);
        } else if (connect && up == "HUMAN") {
            outcome.caller = CallerKind::Human;
        } else if (connect && up.rfind("SCRIPT=", 0) == 0) {
            std::filesystem::path path = w[i].substr(7);
            if (path.is_relative()) path = std::filesystem::path(dir) / path;
            // Shared ownership lets copies of the outcome use one parsed script. It is attached
            // only after it has loaded without error.
            auto script = std::make_shared<CallerScript>();
            if (!LoadCallerScript(path.string(), *script, error)) return false;
            outcome.caller = CallerKind::Script;
            outcome.script = std::move(script);
        } else {
            error = "unexpected " + w[i];
            return false;
        }
    }
    return true;
}

bool ParsePhoneBook(std::string_view text, const std::string& dir, PhoneBook& book,
                    std::string& error) {
    // This clears the attempt counts too, so a book parsed again starts each number at its first
    // outcome.
    book = PhoneBook{};
    int lineNo = 0;
    for (const std::string& line : TextLines(text)) {
        ++lineNo;
        auto bad = [&](const std::string& reason) {
            error = "phone book line " + std::to_string(lineNo) + ": " + reason;
            return false;
        };
        std::vector<std::string> words;
        std::string why;
        if (!SplitWords(line, words, why)) return bad(why);
        if (words.empty() || words[0][0] == '#') continue;
        // The number is the leading words that hold only digits and punctuation, so
        // "1 (555) 123-4567" may be written as it is spoken.
        std::string number;
        size_t used = 0;
        while (used < words.size() &&
               words[used].find_first_not_of("0123456789()-+./*") == std::string::npos) {
            number += (number.empty() ? "" : " ") + words[used];
            ++used;
        }
        PhoneEntry entry;
        // Only a lone "*" is the catch-all. A number such as "( )" has no digits and is refused
        // below.
        entry.any = number == "*";
        entry.digits = DigitsOf(number);
        if (!entry.any && entry.digits.empty())
            return bad("a line starts with the number: " + (number.empty() ? words[0] : number));
        // The outcomes are the rest of the line, after the number's last word.
        size_t end = 0;
        // Finds where the number ends in the raw line, since ParseOutcome splits the rest into
        // words again. Each search starts after the previous word: in "55 5 BUSY" the second
        // search begins at 2 and finds the separate 5, not one inside 55.
        for (size_t k = 0; k < used; ++k) {
            end = line.find(words[k], end) + words[k].size();
        }
        std::string rest = line.substr(end);
        size_t from = 0;
        // "BUSY | VOICE" gives two parts, and a line without a bar gives one. Each part must
        // parse, so an entry is stored with at least one outcome, which NextOutcome relies on.
        while (true) {
            const size_t bar = rest.find('|', from);
            const std::string part = rest.substr(from, bar == std::string::npos ? bar : bar - from);
            Outcome outcome;
            if (!ParseOutcome(part, dir, outcome, why)) return bad(why);
            entry.outcomes.push_back(std::move(outcome));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        // Digits are compared, not spelling, so 555-1234 and 5551234 are duplicates. Two "*" lines
        // clash as well.
        for (const PhoneEntry& other : book.entries)
            if (other.any == entry.any && other.digits == entry.digits)
                return bad("number " + number + " is listed twice");
        book.entries.push_back(std::move(entry));
    }
    return true;
}

bool LoadPhoneBook(const std::string& path, PhoneBook& book, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    const std::filesystem::path p(path);
    return ParsePhoneBook(text, p.has_parent_path() ? p.parent_path().string() : ".", book, error);
}

// A listed number wins over "*" wherever the two stand in the book. The pointer returned leads
// into book.entries and holds only while those are unchanged.
const Outcome* NextOutcome(PhoneBook& book, std::string_view dialled) {
    const std::string digits = DigitsOf(dialled);
    const PhoneEntry* found = nullptr;
    for (const PhoneEntry& e : book.entries) {
        if (!e.any && e.digits == digits) found = &e;
    }
    if (!found) {
        for (const PhoneEntry& e : book.entries)
            if (e.any) found = &e;
    }
    if (!found) return nullptr;
    // Counted by dialled digits, not by entry, so two numbers that both fall to "*" each start at
    // its first outcome.
    const int attempt = book.attempts[digits]++;
    // With two outcomes, attempts 0, 1, 2 and 3 give indexes 0, 1, 1 and 1.
    const size_t index = std::min<size_t>(size_t(attempt), found->outcomes.size() - 1);
    return &found->outcomes[index];
}

}  // namespace modemsim
