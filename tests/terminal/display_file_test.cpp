// Display files and the text-code expander.
#include "terminal/display_file.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/testing/hooks.h"
#include "terminal/terminal_fixture.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace terminaltest {
namespace {

// Covers the two halves of showing a screen: expanding the codes in a line, and choosing, paging
// and sending a file. A code is a control byte followed by one character; the byte picks the
// family, 0x14 for door values, 0x15 for the caller's record and 0x13 for the board's status
// record. SetUp fills those records, so the expansion tests need only pass in a line and compare
// the text. The screen tests write VRDXOPEN files into the scratch directory, queue any key a
// pause will need, and compare what reached the caller.
class DisplayFileTest : public TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        OpenLine();
        DoorState& door = Door();
        door.Config.TimeoutMinutes = 3;
        door.TimeoutSeconds = 180;
        door.MinutesAllowed = 60;
        door.StartTime = door.LastActivity = NowSeconds();
        UserRecord& u = door.Caller;
        u.RealName.assign("JOHN SMITH");
        u.UserName.assign("JOHNNY");
        u.Location.assign("ATLANTA, GA");
        u.VoicePhone.assign("404-555-1212");
        u.DataPhone.assign("404-555-1213");
        u.SL = 10;
        u.DSL = 12;
        u.Byte500 = 1;
        u.Byte501 = 3;
        u.RecordNumber = -2;
        // A negative number here and the largest 16-bit one in the next field show that the first
        // is printed signed and the second unsigned.
        u.Int478 = -5;
        u.Word480 = 65535;
        u.Real458 = Real48FromDouble(4096.75);
        u.BirthDate = MakePackedDate(1970, 1, 5);
        door.Status.BbsName.assign("The Test Board");
        door.Status.Word3585 = 1042;
        // Printed as -56, where rounding would give -57: reals are cut toward zero, just as
        // 4096.75 above becomes 4096.
        door.Status.Real3557 = Real48FromDouble(-56.9);
        door.Phone.assign("404-555-1212");
        door.TrashcanMatchName.assign("GRACE OKAFOR");
    }
    static std::string Expand(const std::string& line) { return ExpandMacros(line); }
    void Screen(const char* name, const std::string& text) { WriteFile(Dir() / name, text); }
    // The name has no extension; ShowDisplayFile picks .CLR or .MSG itself.
    std::string Base() { return (Dir() / "VRDXOPEN").string(); }
};

TEST_F(DisplayFileTest, EachFamilyFillsItsValues) {
    Door().TypedPasswordLength = 6;
    struct Case {
        std::string in, out;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\x15"
    // directly followed by E would be read as one longer number. The cases also show that letters
    // work in either case, that a code without a value disappears together with its letter, and
    // that a lone code byte at the end of the line is dropped. The password code gives one mask
    // character for each character typed, never the text.
    const Case cases[] = {
        {"Hello \x15R", "Hello John Smith\n"},
        {"[\x15u]", "[John]\n"},
        {"[\x15"
         "E][\x15$][\x15?]",
         "[][][]\n"},
        {"\x15J \x15S/\x15"
         "D \x15X \x15#",
         "JOHNNY 10/12 1/3 -2\n"},
        {"\x15M \x15"
         "B \x15"
         "2",
         "-5 65535 4096\n"},
        {"\x14V \x14O \x14t \x14"
         "A",
         "404-555-1212 404-555-1213 Grace Okafor 23\n"},
        {"\x14P", "\xB2\xB2\xB2\xB2\xB2\xB2\n"},
        {"\x13"
         "B \x13h=\x13"
         "5 \x13"
         "4 \x13M.",
         "The Test Board 1042=1042 -56 .\n"},
        {"end\x15", "end\n"},
        {"", "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

// Every user and status code with a value of its own in its field, so that a code reading
// another code's field shows.
TEST_F(DisplayFileTest, EveryCodeReadsItsOwnField) {
    UserRecord& u = Door().Caller;
    u.Text74.assign("t74");
    // Most numbers echo the digits in the field's name, shortened where a byte could not hold
    // them, so a wrong value in the output points to the field that was really read.
    u.Byte499 = 99;
    u.Byte506 = 106;
    u.SysOpNote.assign("note");
    u.Word198 = 198;
    u.Text105.assign("t105");
    u.Text232.assign("t232");
    u.Word476 = 476;
    u.Word474 = 474;
    u.Real452 = Real48FromDouble(452.5);
    u.Word472 = 472;
    u.Real446 = Real48FromDouble(-446.5);
    u.Byte502 = 52;
    u.TimeUsed = 482;
    // Two codes read this field: # prints it signed as -2, and ^ prints it as an unsigned 16-bit
    // number, 65536 - 2 = 65534.
    u.ValueB = -2;
    u.ValueC = 490;
    StatusRecord& st = Door().Status;
    st.Text0.assign("s0");
    st.Text260.assign("s260");
    st.Text363.assign("s363");
    st.Word3603 = 3603;
    st.DataDirPrimary.assign("P:\\");
    st.Text341.assign("s341");
    st.SysOpDisplayName.assign("Sysop");
    st.DataDirFallback.assign("F:\\");
    st.Text987.assign("s987");
    st.Byte856 = 56;
    st.Byte857 = 57;
    st.Real3551 = Real48FromDouble(3551.9);
    st.Word3587 = 3587;
    st.Word3589 = 3589;
    st.Word3591 = 3591;
    st.Word3593 = 3593;
    st.Word3607 = 3607;
    st.Byte3628 = 28;
    std::string user, status;
    // The blank after each code keeps neighbouring values apart, and the order of the letters here
    // is the order of the values expected below.
    for (char c : std::string("ABCDHIJKLMPRSTUXZ12345678#^@"))
        user += std::string("\x15") + c + ' ';
    // H and 5 both read Word3585, which is why 1042 appears twice in the expected text.
    for (char c : std::string("ABCDEGHPSUZ1234567890#")) status += std::string("\x13") + c + ' ';
    EXPECT_EQ(Expand(user),
              "t74 65535 ATLANTA, GA 12 99 106 JOHNNY note 198 -5 404-555-1212 John Smith 10 "
              "t105 John 1/3 t232 476 4096 474 452 472 -446 52 482 -2 65534 490 \n");
    EXPECT_EQ(Expand(status),
              "s0 The Test Board s260 s363 3603 P:\\ 1042 s341 Sysop F:\\ s987 56 57 3551 -56 "
              "1042 3587 3589 3591 3593 3607 28 \n");
}

// The first name is what stands before the blank; without a blank the code gives nothing, not the
// whole name.
TEST_F(DisplayFileTest, OneWordNameHasNoFirstName) {
    Door().Caller.RealName.assign("CHER");
    EXPECT_EQ(Expand("[\x15U]"), "[]\n");
}

// The families are expanded one after another over the line: door, user, then status. A value can
// therefore bring in codes for a later family, but no family goes over its own insertions again,
// so a value that contains its own code cannot expand forever.
TEST_F(DisplayFileTest, LaterFamiliesExpandInsertedValuesButNotTheirOwn) {
    Door().Status.BbsName.assign("Board of \x15R");
    EXPECT_EQ(Expand("\x13"
                     "B"),
              "Board of \x15R\n");  // a status text is expanded last
    Door().Phone.assign("\x15R");
    EXPECT_EQ(Expand("\x14V"), "John Smith\n");  // a door value meets the user codes later
    Door().Phone.assign("a\x14V");
    EXPECT_EQ(Expand("\x14V!"), "a\x14V!\n");  // its own family is not expanded again
}

// The closing line feed counts toward the limit: 254 characters and the feed fill it, while 255
// leave no room for the feed. After 250 characters only five of the inserted name fit, "John ",
// and the feed is lost as well.
TEST_F(DisplayFileTest, LinesNeverPass255Characters) {
    EXPECT_EQ(Expand(std::string(254, 'x')), std::string(254, 'x') + "\n");
    EXPECT_EQ(Expand(std::string(255, 'x')), std::string(255, 'x'));
    EXPECT_EQ(Expand(std::string(250, 'x') + "\x15R"), std::string(250, 'x') + "John ");
}

// Only the code at the start is acted on here: the X behind it is swallowed, while the later \x0C
// and its Y stay in the text. The form feed is sent during expansion, before the line itself is
// shown.
TEST_F(DisplayFileTest, ClearGoesToTheCallerOnlyAndEatsTheNextCharacter) {
    EXPECT_EQ(Expand("\x0CXHi \x0CY"), "Hi \x0CY\n");
    EXPECT_EQ(CallerSaw(), "\x0C");
    EXPECT_THAT(transcript, Not(HasSubstr("\x0C")));
}

TEST_F(DisplayFileTest, PauseComesBeforeTheLine) {
    // Answers the pause, which would otherwise wait for the inactivity limit.
    Type(" ");
    Screen("VRDXOPEN.MSG", "before\r\n\x10Pafter\r\n");
    ShowDisplayFile(Base());
    EXPECT_THAT(CallerSaw(), HasSubstr("before\r\n\r\nPress any Key to Continue\r" +
                                       std::string(25, ' ') + "\rafter\r\n"));
}

// At 2400 bit/s the line said just before a screen is still in the transmit ring when the
// screen starts; the caller gets all of it, then the screen. The clock runs as a real one
// here, so the line lags behind the door as a slow modem does.
TEST_F(DisplayFileTest, ScreenWaitsForTheLineSaidBeforeItAtModemSpeed) {
    Door().Baud = 2400;
    // The port must run at this speed as well as the door's record. At about ten bits a character,
    // the 41 characters below need roughly a sixth of a second.
    com_set_baud(2400);
    // Sleeps as long as it moves the test clock; otherwise the door's waiting would take no real
    // time and the line could not catch up.
    SetDelayHook([](unsigned ms) {
        AdvanceClock(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    });
    Screen("VRDXOPEN.MSG", "[screen]\r\n");
    SendText("Please Wait, Verifying Your Phone Number ");
    ShowDisplayFile(Base());
    EXPECT_EQ(CallerSaw(), "Please Wait, Verifying Your Phone Number \r\n[screen]\r\n");
}

TEST_F(DisplayFileTest, FlavourFollowsTheAnsiSetting) {
    struct Case {
        bool ansi, clr, msg;
        const char* shown;
    };
    // With ANSI on, the .CLR file wins and .MSG stands in when it is missing. With ANSI off, a
    // .CLR file is never shown, even if it is the only one.
    const Case cases[] = {
        {true, true, true, "colour"}, {false, true, true, "plain"}, {true, false, true, "plain"},
        {false, true, false, ""},     {true, false, false, ""},
    };
    for (const Case& c : cases) {
        // Files left from the previous case would change which one is chosen.
        std::filesystem::remove(Dir() / "VRDXOPEN.CLR");
        std::filesystem::remove(Dir() / "VRDXOPEN.MSG");
        if (c.clr) Screen("VRDXOPEN.CLR", "colour\r\n");
        if (c.msg) Screen("VRDXOPEN.MSG", "plain\r\n");
        Door().AnsiEnabled = c.ansi;
        line->TakeSent();
        ShowDisplayFile(Base());
        // The transmit ring is emptied behind the leading line break, so its tail may be gone.
        if (*c.shown) {
            EXPECT_THAT(CallerSaw(), EndsWith(std::string(c.shown) + "\r\n"))
                << c.ansi << c.clr << c.msg;
            // The four extra characters are the line breaks before and after the text.
            EXPECT_LE(CallerSaw().size(), std::string(c.shown).size() + 4);
        } else {
            // Without a usable file not even the leading line break is sent.
            EXPECT_EQ(CallerSaw(), "") << c.ansi << c.clr << c.msg;
        }
    }
}

TEST_F(DisplayFileTest, LongScreensPageAfterTwentyTwoLines) {
    std::string text;
    for (int i = 1; i <= 25; ++i) text += "line " + std::to_string(i) + "\r\n";
    Screen("VRDXOPEN.MSG", text);
    // One key is enough: the count starts again at the pause, and only three lines follow it.
    Type(" ");
    LineCount() = 0;
    ShowDisplayFile(Base());
    const std::string sent = CallerSaw();
    // The leading line break counts too: the break behind line 22 is the pause.
    EXPECT_THAT(sent, HasSubstr("line 22\r\nPress any Key to Continue\r" + std::string(25, ' ') +
                                "\rline 23\r\n"));
    EXPECT_THAT(sent, EndsWith("line 25\r\n"));
}

// A line cut at 255 characters has lost its line break too, so "next" follows directly on the same
// line. The other 45 characters are dropped, not carried over into a line of their own.
TEST_F(DisplayFileTest, OverlongFileLinesAreCut) {
    Screen("VRDXOPEN.MSG", std::string(300, 'y') + "\r\nnext\r\n");
    ShowDisplayFile(Base());
    EXPECT_THAT(CallerSaw(), EndsWith(std::string(255, 'y') + "next\r\n"));
}

}  // namespace
}  // namespace terminaltest
