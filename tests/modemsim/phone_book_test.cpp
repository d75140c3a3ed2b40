// The phone book: its format, its errors and the outcome of each call.
#include "modemsim/phone_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "modem_fixture.h"

namespace modemsim {
namespace {

// What one text must parse to. A speed of 0 means that none was given, and for a silent outcome
// the result is not compared, since no reply is sent.
struct OutcomeCase {
    const char* text;
    int rings;
    bool silent;
    Result result;
    unsigned speed;
    CallerKind caller;
    int delayMs;
};

// Words count in either case, and each RINGING before the result adds one ring, so two of them
// before BUSY give rings 2. Without delay= the wait is 3000 ms, except for ERROR, which comes at
// once. RING is a result of its own and not a ring.
const OutcomeCase kOutcomes[] = {
    {"BUSY", 0, false, Result::Busy, 0, CallerKind::None, 3000},
    {"no answer delay=10", 0, false, Result::NoAnswer, 0, CallerKind::None, 10},
    {"VOICE", 0, false, Result::Voice, 0, CallerKind::None, 3000},
    {"NO CARRIER", 0, false, Result::NoCarrier, 0, CallerKind::None, 3000},
    {"NO DIALTONE", 0, false, Result::NoDialtone, 0, CallerKind::None, 3000},
    {"NO DIAL TONE", 0, false, Result::NoDialtone, 0, CallerKind::None, 3000},
    {"ERROR", 0, false, Result::Error, 0, CallerKind::None, 0},
    {"OK", 0, false, Result::Ok, 0, CallerKind::None, 3000},
    {"RING delay=0", 0, false, Result::Ring, 0, CallerKind::None, 0},
    {"SILENCE", 0, true, Result::NoCarrier, 0, CallerKind::None, 3000},
    {"RINGING RINGING BUSY", 2, false, Result::Busy, 0, CallerKind::None, 3000},
    {"CONNECT", 0, false, Result::Connect, 0, CallerKind::None, 3000},
    {"CONNECT 9600 human", 0, false, Result::Connect, 9600, CallerKind::Human, 3000},
    {"ringing connect 2400 HUMAN delay=5", 1, false, Result::Connect, 2400, CallerKind::Human, 5},
};

TEST(PhoneBookOutcome, Parses) {
    for (const auto& c : kOutcomes) {
        // A new Outcome for each case keeps a value from the case before from hiding a field the
        // parser failed to set.
        Outcome o;
        std::string error;
        ASSERT_TRUE(ParseOutcome(c.text, ".", o, error)) << c.text << ": " << error;
        EXPECT_EQ(o.rings, c.rings) << c.text;
        EXPECT_EQ(o.silent, c.silent) << c.text;
        if (!c.silent) {
            EXPECT_EQ(o.reply.result, c.result) << c.text;
        }
        EXPECT_EQ(o.reply.speed, c.speed) << c.text;
        EXPECT_EQ(o.caller, c.caller) << c.text;
        EXPECT_EQ(o.delayMs, c.delayMs) << c.text;
    }
}

TEST(PhoneBookOutcome, ReplyTextStandsInForTheReply) {
    Outcome o;
    std::string error;
    ASSERT_TRUE(ParseOutcome("CONNECT 2400 reply=\"C#NN%CT\\r\" human", ".", o, error)) << error;
    EXPECT_EQ(o.reply.result, Result::Connect);
    // The quoted text is stored with its escapes already turned into bytes, and the words after
    // it, here human, are still read.
    EXPECT_EQ(o.replyText, "C#NN%CT\r");
    ASSERT_TRUE(ParseOutcome("NO CARRIER reply=\"\"", ".", o, error)) << error;
    EXPECT_EQ(o.replyText, "");
    // o still holds the reply text of the parse before, so this also shows that parsing clears it.
    ASSERT_TRUE(ParseOutcome("BUSY", ".", o, error)) << error;
    EXPECT_FALSE(o.replyText.has_value());
    // A silent modem sends nothing, so a reply text contradicts it and is refused.
    EXPECT_FALSE(ParseOutcome("SILENCE reply=x", ".", o, error));
}

struct BadBookCase {
    const char* text;
    const char* error;  // a part of the message
};

const BadBookCase kBadBooks[] = {
    {"5551234\n", "line 1: an outcome needs a result"},
    {"# ok\n\n5551234 BUZY\n", "line 3: unknown result BUZY"},
    {"5551234 BUSY | \n", "line 1: an outcome needs a result"},
    {"5551234 RINGING\n", "line 1: an outcome needs a result"},
    {"5551234 BUSY human\n", "line 1: unexpected human"},
    {"5551234 BUSY delay=x\n", "line 1: bad delay"},
    {"abc BUSY\n", "line 1: a line starts with the number: abc"},
    {"-- BUSY\n", "line 1: a line starts with the number: --"},
    {"555-1234 BUSY\n5551234 VOICE\n", "line 2: number 5551234 is listed twice"},
    {"5551234 CONNECT 2400 script=missing.scr\n", "cannot read"},
};

TEST(PhoneBook, RejectsFaultsWithTheirLine) {
    for (const auto& c : kBadBooks) {
        PhoneBook book;
        std::string error;
        // The directory does not exist, so the case that names a script fails on reading it. The
        // other cases fail before any file matters.
        EXPECT_FALSE(ParsePhoneBook(c.text, "/nonexistent", book, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(PhoneBook, EachCallTakesTheNextOutcomeAndTheLastRepeats) {
    PhoneBook book;
    std::string error;
    ASSERT_TRUE(
        ParsePhoneBook("1 (555) 123-4567  BUSY | NO ANSWER | CONNECT 2400\n"
                       "*                 VOICE\n"
                       "5550000           NO CARRIER\n",
                       ".", book, error))
        << error;
    std::vector<Result> seen;
    // Spaces, hyphens, brackets and a leading T or P do not count, so all four are calls to
    // 15551234567. They take outcomes one, two and three, and the fourth repeats the last.
    for (const char* dialled : {"T15551234567", "1-555-123-4567", "P1 555 1234567", "15551234567"})
        seen.push_back(NextOutcome(book, dialled)->reply.result);
    EXPECT_EQ(seen, (std::vector<Result>{Result::Busy, Result::NoAnswer, Result::Connect,
                                         Result::Connect}));
    // Other numbers: the catch-all, and counted apart from the listed one.
    EXPECT_EQ(NextOutcome(book, "T5551234")->reply.result, Result::Voice);
    // Listed after the star line and still preferred to it: the catch-all is used only when no
    // listed number matches, wherever it stands. With a single outcome, every call gets that one.
    EXPECT_EQ(NextOutcome(book, "T555-0000")->reply.result, Result::NoCarrier);
    EXPECT_EQ(NextOutcome(book, "5550000")->reply.result, Result::NoCarrier);

    PhoneBook none;
    ASSERT_TRUE(ParsePhoneBook("5550000 BUSY\n", ".", none, error));
    // Without a star line an unlisted number has no outcome at all, so callers must check for null
    // before using the result.
    EXPECT_EQ(NextOutcome(none, "5551111"), nullptr);
}

TEST(PhoneBook, ReadsCallerScriptsBesideTheBook) {
    const ScratchDir scratch("phone_book");
    const auto& dir = scratch.path;
    std::ofstream(dir / "relogin.scr") << "expect \"Password:\" 5\nsend \"secret\\r\"\n";
    // The script is named without a directory and is looked for beside the book, not in the
    // directory the test runs in.
    std::ofstream(dir / "book.txt") << "5551234 RINGING CONNECT 2400 script=relogin.scr\n";
    PhoneBook book;
    std::string error;
    ASSERT_TRUE(LoadPhoneBook((dir / "book.txt").string(), book, error)) << error;
    const Outcome* o = NextOutcome(book, "5551234");
    ASSERT_NE(o, nullptr);
    // The kind is checked first and ends the test if wrong, because script is followed only for an
    // outcome that has one.
    ASSERT_EQ(o->caller, CallerKind::Script);
    ASSERT_EQ(o->script->steps.size(), 2u);
    EXPECT_EQ(o->script->steps[1].text, "secret\r");
    // The name is kept without its directory, the short form in which the modem's log names a
    // script.
    EXPECT_EQ(o->script->name, "relogin.scr");
}

}  // namespace
}  // namespace modemsim
