// Template mail written as FidoNet stored messages into the e-mail area.
#include "bbsdata/mail.h"

#include <gtest/gtest.h>

#include "bbsdata/validation_fixture.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"

using namespace vtest;

namespace {

// The low byte comes first, so bytes 0x0B 0x00 read as 11. Both casts to uint8_t stop a byte of
// 0x80 or more from being sign-extended into the result. The offset is not checked here: callers
// first assert that the message has at least 190 bytes.
uint16_t WordAt(const std::string& bytes, std::size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                                 static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

// A text longer than the width would be cut rather than padded, so expected values have to fit
// their field.
std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The fourth argument is the weekday, with 1 giving "Mon" and 2 giving "Tue". The last one, the
// seconds, finds no room: the text stops at the colon after the minutes, which makes exactly the
// 20 characters of the header field at offset 144.
TEST(MessageDateField, TwentyCharactersWithATwoDigitYear) {
    EXPECT_EQ(MessageDateField(1993, 1, 5, 2, 14, 3, 7), "Tue 05 Jan 93 14:03:");
    EXPECT_EQ(MessageDateField(2026, 12, 21, 1, 23, 5, 59), "Mon 21 Dec 26 23:05:");
    EXPECT_EQ(MessageDateField(2000, 2, 29, 2, 0, 0, 0), "Tue 29 Feb 00 00:00:");
}

// Each test puts a template in the board directory, runs the mail code inside Run, and compares
// the status text and the raw bytes of the numbered file in the "mail" directory. Messages stay
// there between sends within one test, so a second send gets the next number.
class MailTest : public BoardTest {
protected:
    std::filesystem::path Mail(const char* name) const { return root / "mail" / name; }
    // Returns the status text of a run that must end with code 0. The lambda fills result by
    // reference, so it stays empty if the run ends before MailFromTemplate returns. Tests that
    // expect a failing run call MailFromTemplate themselves.
    std::string Send(const std::vector<std::string>& templateLines,
                     const char* sender = "Sam SysOp", const char* addressee = "JQP") {
        WriteLines("TEST.TPL", templateLines);
        std::string result;
        EXPECT_EQ(Run([&] { result = MailFromTemplate("TEST.TPL", sender, addressee); }), 0);
        return result;
    }
};

TEST_F(MailTest, MessageBytesFollowTheStoredMessageLayout) {
    Door().Phone.assign("555-1212");
    const std::string result =
        Send({"Your number \x14V\r  ", "Line one", std::string(100, 'x'), ""});
    EXPECT_EQ(result, (root / "mail").string() + "/1.MSG successfully created...");

    const std::string bytes = ReadFileBytes(Mail("1.MSG"));
    ASSERT_GE(bytes.size(), 190u);
    EXPECT_EQ(bytes.substr(0, 36), Padded("Sam SysOp", 36));
    EXPECT_EQ(bytes.substr(36, 36), Padded("JQP", 36));
    // Trailing spaces and CRs go before the expansion; the subject keeps no line break.
    EXPECT_EQ(bytes.substr(72, 72), Padded("Your number 555-1212", 72));
    EXPECT_EQ(bytes.substr(144, 20), "Tue 05 Jan 93 14:03:");
    const struct {
        std::size_t offset;
        uint16_t value;
        const char* field;
    } words[] = {{164, 0, "times read"}, {166, 1, "dest node"}, {168, 1, "orig node"},
                 {170, 0, "cost"},       {172, 1, "orig net"},  {174, 1, "dest net"},
                 {176, 1, "dest zone"},  {178, 1, "orig zone"}, {180, 0, "dest point"},
                 {182, 0, "orig point"}, {184, 1, "reply to"},  {186, 11, "attribute"},
                 {188, 1, "next reply"}};
    for (const auto& w : words) EXPECT_EQ(WordAt(bytes, w.offset), w.value) << w.field;

    // The CR alone ended the template's first line: the blanks behind it are a line of the text.
    const std::string expectedText = "  \n\r\nLine one\n\r\n" + std::string(80, 'x') + "\r\n" +
                                     "\n\r\n"  // the empty template line
                                     "\r\n"
                                     "[> Verdex : \"\" <]\n\r\n"
                                     "\r\n";
    EXPECT_EQ(bytes.substr(190), expectedText);
    EXPECT_FALSE(std::filesystem::exists(File("$VRDX$.TPL")));  // the work file is consumed
}

// The highest number is 7, taken from a name in lower case. X.MSG has no number and 12.TXT has the
// wrong extension, so neither counts and the new message is 8.MSG.
TEST_F(MailTest, NextNumberComesAfterTheLargestNumberedMessage) {
    for (const char* name : {"1.MSG", "7.msg", "X.MSG", "NOTES.TXT", "12.TXT"})
        WriteFileBytes(Mail(name), "old");
    const std::string result = Send({"Subject", "Text"});
    EXPECT_EQ(result, (root / "mail").string() + "/8.MSG successfully created...");
    const std::string bytes = ReadFileBytes(Mail("8.MSG"));
    ASSERT_GE(bytes.size(), 190u);
    EXPECT_EQ(WordAt(bytes, 184), 8);
    EXPECT_EQ(WordAt(bytes, 188), 8);
    EXPECT_EQ(ReadFileBytes(Mail("7.msg")), "old");  // never touched
}

// Numbers go on past the 16 bits of the header's reply links, which then hold no link.
TEST_F(MailTest, NumbersGoPast65535) {
    struct Case {
        const char* last;
        const char* next;
        int links;
    };
    // The cases run in rising order because every file stays in the directory, and the largest
    // number decides the next name. 65535 is the last value a 16-bit link can hold; from 65536 on
    // both links are 0.
    for (const Case& c : {Case{"65534.MSG", "65535.MSG", 65535}, Case{"65535.MSG", "65536.MSG", 0},
                          Case{"99999.MSG", "100000.MSG", 0}}) {
        WriteFileBytes(Mail(c.last), "old");
        const std::string result = Send({"Subject", "Text"});
        EXPECT_EQ(result, (root / "mail").string() + "/" + c.next + " successfully created...");
        const std::string bytes = ReadFileBytes(Mail(c.next));
        ASSERT_GE(bytes.size(), 190u) << c.next;
        EXPECT_EQ(WordAt(bytes, 184), c.links) << c.next;
        EXPECT_EQ(WordAt(bytes, 188), c.links) << c.next;
    }
}

TEST_F(MailTest, DefaultSubjectForAnEmptyOrEscapeFirstLine) {
    Door().Phone.assign("1-404-555-1212");
    for (const char* first : {"", "\x1b"}) {
        Send({first, "Text"});
    }
    for (const char* name : {"1.MSG", "2.MSG"}) {
        const std::string bytes = ReadFileBytes(Mail(name));
        ASSERT_GE(bytes.size(), 190u) << name;
        EXPECT_EQ(bytes.substr(72, 72), Padded("Verdex Validation attempt on 1-404-555-1212", 72))
            << name;
    }
}

// Names are cut at 36 characters and the subject at 72. A full field has no terminator or padding,
// and the subject's closing line feed is cut off with the rest.
TEST_F(MailTest, LongNamesAndSubjectsAreCutToTheirFields) {
    const std::string longName(40, 'N');
    Send({std::string(90, 'S'), "Text"}, longName.c_str(),
         "To Somebody Whose Name Is Far Too Long");
    const std::string bytes = ReadFileBytes(Mail("1.MSG"));
    ASSERT_GE(bytes.size(), 190u);
    EXPECT_EQ(bytes.substr(0, 36), std::string(36, 'N'));
    EXPECT_EQ(bytes.substr(36, 36), "To Somebody Whose Name Is Far Too Lo");
    EXPECT_EQ(bytes.substr(72, 72), std::string(72, 'S'));
}

// Three refusals are returned as text while the run still ends with code 0: no expanded work file,
// a mail board record left all zero, and no MBOARDS.DAT.
TEST_F(MailTest, NothingIsWrittenWithoutTemplateOrMailArea) {
    std::string result;
    // SendMail is called directly, without MailFromTemplate, so nothing has written the work file
    // it is told to read.
    ASSERT_EQ(Run([&] { result = SendMail("Sam SysOp", "JQP", "$VRDX$.TPL"); }), 0);
    EXPECT_EQ(result, "Unable to locate TEMPLETE file for sending EMAIL...");

    MailBoardRecord general{};
    WriteRecords(DataFile("MBOARDS.DAT"), std::vector<MailBoardRecord>{general});
    EXPECT_EQ(Send({"Subject", "Text"}),
              "Unable to access EMAIL! Verdex only supports FIDO formats!");
    std::filesystem::remove(DataFile("MBOARDS.DAT"));
    EXPECT_EQ(Send({"Subject", "Text"}),
              "Unable to access EMAIL! Verdex only supports FIDO formats!");
    EXPECT_TRUE(std::filesystem::is_empty(root / "mail"));
}

// The search for the highest number sets LastDosError. It ends with "no more files" in an empty
// area and with "ok" once 1.MSG is there to be found.
TEST_F(MailTest, TheMessageNumberSearchLeavesItsDosResult) {
    Send({"Subject", "Text"});
    EXPECT_EQ(Door().LastDosError, kDosNoMoreFiles);  // the area held no message yet
    Send({"Subject", "Text"});
    EXPECT_EQ(Door().LastDosError, kDosOk);

    // A mail directory that is not there: the exit reports "path not found" with the failure.
    std::filesystem::remove_all(root / "mail");
    // Send would demand exit code 0, so the template is written and the run started by hand.
    WriteLines("TEST.TPL", {"Subject", "Text"});
    EXPECT_NE(Run([] { MailFromTemplate("TEST.TPL", "Sam SysOp", "JQP"); }), 0);
    EXPECT_EQ(Door().LastDosError, kDosPathNotFound);
}

// A record's text cannot make a line of its own in the message: no forged kludge, no AREA line,
// no line break in the subject. The template's own text, its Ctrl-A included, stays as written.
TEST_F(MailTest, InsertedValuesCannotStartALineOrAKludge) {
    Door().Caller.Location.assign("AREA:X\r\n\x01MSGID: 1");
    const std::string location =
        "\x15"
        "C";
    Send({"From " + location, "\x01PID: TPL", "Location: " + location + " end", location,
          "AREA:OWN"});
    const std::string bytes = ReadFileBytes(Mail("1.MSG"));
    ASSERT_GE(bytes.size(), 190u);
    EXPECT_EQ(bytes.substr(72, 72), Padded("From AREA:XMSGID: 1", 72));
    const std::string body = bytes.substr(190);
    EXPECT_NE(body.find("\x01PID: TPL"), std::string::npos) << body;
    EXPECT_NE(body.find("Location: AREA:XMSGID: 1 end"), std::string::npos) << body;
    EXPECT_EQ(body.find("\x01MSGID"), std::string::npos) << body;
    // A value at the start of a line cannot make it an AREA line; the template's own can.
    EXPECT_NE(body.find("\r\n AREA:XMSGID: 1"), std::string::npos) << body;
    EXPECT_EQ(body.find("\nAREA:X"), std::string::npos) << body;
    EXPECT_NE(body.find("\nAREA:OWN"), std::string::npos) << body;
}

// The work file is the run's own: one planted under its name as a link is removed, and the
// file the link names keeps its bytes.
TEST_F(MailTest, APlantedWorkFileLinkLeavesItsTargetUntouched) {
    WriteLines("VICTIM.LST", {"precious"});
    std::filesystem::create_symlink(root / "VICTIM.LST", root / "$VRDX$.TPL");
    EXPECT_EQ(Send({"Subject", "Text"}),
              (root / "mail").string() + "/1.MSG successfully created...");
    EXPECT_EQ(ReadFileBytes(root / "VICTIM.LST"), "precious\r\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "$VRDX$.TPL")));
}

// A missing template ends the run with the open error's code before any message file is created.
TEST_F(MailTest, MissingTemplateTakesTheRunTimeErrorPath) {
    EXPECT_EQ(Run([] { MailFromTemplate("NOPE.TPL", "Sam SysOp", "JQP"); }), kIoOpenError);
    EXPECT_TRUE(std::filesystem::is_empty(root / "mail"));
}

}  // namespace
