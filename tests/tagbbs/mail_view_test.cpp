// The e-mail area viewer: header fields and text lines of stored messages.
#include "tagbbs/mail_view.h"

#include <gmock/gmock.h>

#include <cstring>

#include "bbsdata/mail.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds stored messages in memory, as the raw bytes of a header followed by the text, and checks
// the listing that DescribeStoredMessage makes of them. The second argument of that call is the
// message's file number, which is compared with the reply number in the header.
std::string Message(const StoredMessageHeader& header, const std::string& text) {
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + text;
}

TEST(DescribeStoredMessage, DecodesTheHeaderAndReadsCrAsTheLineEnd) {
    const StoredMessageHeader header =
        MakeMessageHeader("THE SYSOP", "RUSTY NAIL", "Hello\n", "Tue 05 Jan 93 14:03:", 8);
    // CR ends a line and LF is dropped, so the five CRs give five lines, two of them empty. The LF
    // behind the last CR adds no sixth line.
    const std::string shown = DescribeStoredMessage(
        Message(header, "Line one\n\r\nLine two\n\r\n\r\n[> tag <]\n\r\n\r\n"), 8);
    EXPECT_THAT(shown, HasSubstr("From        : THE SYSOP\n"));
    EXPECT_THAT(shown, HasSubstr("To          : RUSTY NAIL\n"));
    // A control character in a header field is shown in caret form, so the LF cannot break the
    // listing: 10 + 64 is the code of J.
    EXPECT_THAT(shown, HasSubstr("Subject     : Hello^J\n"));
    EXPECT_THAT(shown, HasSubstr("Date        : Tue 05 Jan 93 14:03:\n"));
    EXPECT_THAT(shown, HasSubstr("From address: 1:1/1.0\n"));
    // The value is a sum of bits, 8 + 2 + 1, and each of the three has its name in the list.
    EXPECT_THAT(shown, HasSubstr("Attributes  : 11 (private crash sent)\n"));
    EXPECT_THAT(shown, HasSubstr("Reply to    : 8, next reply 8\n"));
    EXPECT_THAT(shown, Not(HasSubstr("the file is number")));
    EXPECT_THAT(shown,
                HasSubstr("  Text:\n    Line one\n    Line two\n    \n    [> tag <]\n    \n"));
}

// The length 15 given with the text is needed: 3 + 1 + 3 characters, the NUL and 7 more. Without
// it the string would end at the NUL and the garbage would never reach the viewer.
TEST(DescribeStoredMessage, OtherWritersShapes) {
    StoredMessageHeader header = MakeMessageHeader("A", "B", "S", "Mon 21 Dec 26 23:05:", 3);
    // A NUL ends the text; a last line without CR is still shown; a wrong reply number is
    // pointed out.
    const std::string shown =
        DescribeStoredMessage(Message(header, std::string("one\rtwo\0garbage", 15)), 4);
    EXPECT_THAT(shown, HasSubstr("    one\n    two\n"));
    EXPECT_THAT(shown, Not(HasSubstr("garbage")));
    EXPECT_THAT(shown, HasSubstr("(the file is number 4)"));

    // Five bytes cannot hold a header, so a message takes the place of the fields.
    EXPECT_THAT(DescribeStoredMessage("short", 1), HasSubstr("shorter than a message header"));
}

}  // namespace
