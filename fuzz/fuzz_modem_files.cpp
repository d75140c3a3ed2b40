// The simulated modem's own inputs, written by hand for each test: phone books and caller
// scripts. Any text is either taken or refused with a reason, and a book that was taken
// answers every dialled number.
#include <string>

#include "fuzz_support.h"
#include "modemsim/caller_script.h"
#include "modemsim/phone_book.h"
#include "modemsim/script_text.h"

using namespace modemsim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (data[0] & 1) {
        CallerScript script;
        if (!ParseCallerScript(text, script, error)) {
            FUZZ_CHECK(!error.empty());
            return 0;
        }
        for (const ScriptStep& step : script.steps) {
            FUZZ_CHECK(step.ms >= 0);
            if (step.kind == StepKind::Run) FUZZ_CHECK(!step.args.empty());
        }
        return 0;
    }
    // A script named in the book is looked for in a directory that has none.
    PhoneBook book;
    if (!ParsePhoneBook(text, fuzzing::ScratchDirectory(), book, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const PhoneEntry& entry : book.entries) {
        FUZZ_CHECK(!entry.outcomes.empty());
        for (const Outcome& outcome : entry.outcomes)
            FUZZ_CHECK(outcome.rings >= 0 && outcome.delayMs >= 0);
    }
    // Each number of the book, dialled more often than it has outcomes, and some others.
    for (const PhoneEntry& entry : book.entries)
        for (size_t call = 0; call <= entry.outcomes.size(); ++call) {
            const Outcome* outcome = NextOutcome(book, "ATDT" + entry.digits);
            if (!entry.any) FUZZ_CHECK(outcome != nullptr);
        }
    (void)NextOutcome(book, text.substr(0, 20));
    (void)DigitsOf(text);
    (void)Printable(text);
    return 0;
}
