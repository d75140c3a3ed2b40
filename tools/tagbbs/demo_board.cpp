// The demo board's files. Everything is written with plain host file calls: the board
// stand-in is not part of the system and creates files the system only ever reads.
#include "tagbbs/demo_board.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/config_record.h"
#include "common/packed_date.h"
#include "platform/host/timing.h"

namespace fs = std::filesystem;

namespace {

// Text-code helpers for the sample screens and templates.
std::string T(char c) {
    // The code byte 0x14 (Ctrl-T) and its letter are joined at run time and stay unexpanded in the
    // files written here. One literal would not do for every letter: a hex escape takes in each
    // hex digit after it, so "\x15C" would be read as a single oversized character.
    return std::string("\x14") + c;
}  // door data
// Same form with 0x15 (Ctrl-U): U('P') is the two bytes 0x15 and 'P'.
std::string U(char c) {
    return std::string("\x15") + c;
}  // caller's record
// Same form with 0x13 (Ctrl-S). The letter picks the value within its own group, so S('S') and
// U('S') mean different things: the SysOp in one, the caller's level in the other.
std::string S(char c) {
    return std::string("\x13") + c;
}  // board status
// P is no hex digit, so the escape ends before it and the string holds exactly two characters.
const std::string kPause = "\x10P";  // Ctrl-P and its letter
const std::string kClear =
    "\x0C"
    "L";  // Ctrl-L and its letter

// ANSI colours for the .CLR flavours.
const std::string kReset = "\x1b[0m";
// Wraps the parameters in an ANSI colour sequence: Colour("1;33") gives ESC [ 1;33 m, bold yellow.
std::string Colour(const char* sgr) {
    return std::string("\x1b[") + sgr + "m";
}

// The failure of a write to path, with the system's reason as the failing call left it.
bool CannotWrite(const fs::path& path, std::string& error) {
    // errno must still be the one set by the failed stream call, so callers come here straight
    // after the test and do nothing in between.
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    // The constant false lets a caller report and leave in one return statement.
    return false;
}

// Writes the records back to back as raw memory, with no header or count, so record n starts at n
// * sizeof(Record) and the file length gives the number of records. Record must therefore be a
// plain type whose memory layout is the file layout. An empty vector leaves an empty file.
template <typename Record>
bool WriteRecords(const fs::path& path, const std::vector<Record>& records, std::string& error) {
    // Binary mode keeps a 0x0A byte inside a record from being widened to CR LF on hosts that
    // translate text. An older file is emptied first, so no stale records remain behind a shorter
    // list.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return CannotWrite(path, error);
    for (const Record& r : records) out.write(reinterpret_cast<const char*>(&r), sizeof r);
    if (!out) return CannotWrite(path, error);
    // Data may still sit in the stream's buffer here. Closing flushes it, so a full disk can show
    // up only now, which is why the stream is tested again afterwards.
    out.close();
    if (!out) return CannotWrite(path, error);
    return true;
}

// A DOS text file: CR LF line ends.
bool WriteText(const fs::path& path, const std::vector<std::string>& lines, std::string& error) {
    // Binary mode again: the CR LF is written out by hand below, and a translating host would turn
    // it into CR CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return CannotWrite(path, error);
    // The last line gets its CR LF too, and an empty string becomes a blank line.
    for (const std::string& line : lines) out << line << "\r\n";
    if (!out) return CannotWrite(path, error);
    out.close();
    if (!out) return CannotWrite(path, error);
    return true;
}

// The type cannot be deduced from an argument, so callers name it, as in Zeroed<UserRecord>().
// Builders start from this and set only the fields that matter, leaving the rest at zero.
template <typename Record>
Record Zeroed() {
    Record r{};  // every byte zero: the texts' padding and the unused bytes alike
    return r;
}

// Builds one record of VALIDATE.DAT. The level goes into both SL and DSL, so a key cannot give
// them different values through this helper.
ValidationRecord Validation(char key, uint8_t sl, int16_t a, int16_t b, int16_t c,
                            const char* letters, const std::vector<int>& numbers) {
    auto v = Zeroed<ValidationRecord>();
    v.Key = key;
    v.SL = sl;
    v.DSL = sl;
    v.ValueA = a;
    v.ValueB = b;
    v.ValueC = c;
    // Each character up to the closing NUL is one flag: "ABP" sets A, B and P, and an empty string
    // sets none.
    for (const char* p = letters; *p; ++p) v.LetterFlags.Set(*p);
    for (int n : numbers) v.NumberedFlags.Set(n);
    return v;
}

// One screen in both flavours. The name has no extension; InitDemoBoard adds .MSG and .CLR, so an
// entry here always yields a pair of files.
struct Screen {
    const char* name;
    std::vector<std::string> plain;   // .MSG
    std::vector<std::string> colour;  // .CLR
};

// Builds the screens anew on each call, because their lines are joined from text codes and
// colours. The strings hold the codes and not the values, so one file serves every caller.
std::vector<Screen> DemoScreens() {
    // A colour sequence does not restore the one before it, so the lines below repeat the
    // surrounding colour after each highlighted value. The leading 0 in the text colour also drops
    // the bold that the bright colours switch on.
    const std::string hi = Colour("1;33"), text = Colour("0;37"), cyan = Colour("1;36"),
                      red = Colour("1;31"), green = Colour("1;32"), box = Colour("0;34;47");
    // Each colour version ends with kReset, so its last colour does not run on into whatever is
    // printed next. The pause code has a line of its own in both flavours.
    return {
        {"VRDXOPEN",
         {"Welcome to " + S('B') + ", " + U('U') + "!", "",
          "New members of this board are called back to make sure the phone number",
          "they gave us is really theirs. It only takes a minute.", "",
          "The number on file for you: " + U('P'), "Your SysOp: " + S('S')},
         {kClear, box + " Welcome to " + S('B') + " " + kReset, "",
          hi + "Hello " + U('R') + "!" + text,
          "New members of this board are called back to make sure the phone number",
          "they gave us is really theirs. It only takes a minute.", "",
          "The number on file for you: " + cyan + U('P') + text,
          "Your SysOp: " + cyan + S('S') + kReset}},
        {"OKAY2VAL",
         {"Thank you. " + T('V') + " can be called back.",
          "Hang up now and wait for your modem to answer the call."},
         {green + "Thank you. " + hi + T('V') + green + " can be called back." + text,
          "Hang up now and wait for your modem to answer the call." + kReset}},
        {"AFTERVAL",
         {"Congratulations " + U('U') + ", you are now a validated member!",
          "Your new security level is " + U('S') + "."},
         {green + "Congratulations " + hi + U('U') + green + ", you are now a validated member!",
          text + "Your new security level is " + hi + U('S') + text + "." + kReset}},
        {"PREVALED",
         {"Your number was on the SysOp's pre-validation list.",
          "You are validated without a callback."},
         {green + "Your number was on the SysOp's pre-validation list.",
          "You are validated without a callback." + kReset}},
        {"TRASHFON",
         {"The number " + T('V') + " has already been used to validate",
          "the account of " + T('T') + ". Please leave the SysOp a note."},
         {red + "The number " + hi + T('V') + red + " has already been used to validate",
          "the account of " + hi + T('T') + red + ". Please leave the SysOp a note." + kReset}},
        {"NOTLOCAL",
         {"Sorry, " + T('V') + " is a long distance call for this board.",
          "The SysOp will validate you by hand."},
         {red + "Sorry, " + hi + T('V') + red + " is a long distance call for this board.",
          text + "The SysOp will validate you by hand." + kReset}},
        {"NUISANCE",
         {"Calls to " + T('V') + " have gone unanswered too often.",
          "Callback validation is not available for this number."},
         {red + "Calls to " + hi + T('V') + red + " have gone unanswered too often.",
          "Callback validation is not available for this number." + kReset}},
        {"PRE-DOWN",
         {"Please download the board's rules now.", kPause, "Start your download."},
         {cyan + "Please download the board's rules now." + text, kPause,
          "Start your download." + kReset}},
    };
}

}  // namespace

// Builds one user from the table below plus values shared by all users. The number is both the row
// in the table and the record's place in USER.LST.
UserRecord DemoUserRecord(int number) {
    auto u = Zeroed<UserRecord>();
    // Needed for the child's birth year: a birthday on 1 January of year - 12 makes the user 12 on
    // any day of the current year. A record made in 2024 holds 1 January 2012, and the user turns
    // 13 when 2025 begins.
    int year = Now().year;
    struct Person {
        const char *user, *real, *location, *password, *voice, *data;
        int birthYear, birthMonth, birthDay;
        uint8_t sl;
        int16_t recordNumber;
    };
    // Rows stand in the order of the DemoUser constants, so a new user needs a constant and a row
    // at the same position. The last column is RecordNumber: it equals the row number for live
    // users and is 0 for the template and the deleted user.
    const Person people[kDemoUserCount] = {
        {"NEW USER", "NEW USER TEMPLATE", "", "", "", "", 1970, 1, 1, kDemoNewUserLevel, 0},
        {"SYSOP", "DANA WHITFIELD", "ATLANTA, GA", "BACKDOOR", "404-555-0100", "404-555-0101", 1961,
         3, 14, 255, 1},
        {"RUSTY NAIL", "MARTIN KELLER", "ATLANTA, GA", "SECRET", "404-555-1212", "", 1975, 6, 2,
         kDemoNewUserLevel, 2},
        {"SKATER KID", "TOMMY BRANDT", "DECATUR, GA", "PIZZA", "404-555-3434", "", year - 12, 1, 1,
         kDemoNewUserLevel, 3},
        {"OLD TIMER", "GRACE OKAFOR", "MARIETTA, GA", "COBBLER", "404-555-7777", "404-555-7778",
         1958, 11, 30, 50, 4},
        {"GONE AWAY", "VICTOR LANE", "ATLANTA, GA", "NOWHERE", "404-555-9999", "", 1980, 2, 29,
         kDemoNewUserLevel, 0},
        {"BIG APPLE", "RITA FERNANDEZ", "NEW YORK, NY", "SUBWAY", "212-555-4545", "", 1988, 8, 8,
         kDemoNewUserLevel, 6},
    };
    // The check comes before the table is indexed. A number outside 0..6 returns the record with
    // every byte zero, not an error.
    if (number < 0 || number >= kDemoUserCount) return u;
    const Person& p = people[number];
    u.UserName.assign(p.user);
    u.RealName.assign(p.real);
    u.Location.assign(p.location);
    u.Password.assign(p.password);
    u.VoicePhone.assign(p.voice);
    u.DataPhone.assign(p.data);
    u.Text74.assign("123 PEACHTREE ST");
    u.Text105.assign(p.location);
    u.Text232.assign("GENERAL");
    // The three table columns become one packed date, the form in which the record keeps it.
    u.BirthDate = MakePackedDate(p.birthYear, p.birthMonth, p.birthDay);
    u.SL = p.sl;
    u.DSL = p.sl;
    u.RecordNumber = p.recordNumber;
    u.TimeUsed = 15;
    u.Word198 = 3;   // calls
    u.Word472 = 12;  // messages posted
    u.Word474 = 2;   // uploads
    u.Word476 = 9;   // downloads
    u.Int478 = 0;
    u.Word480 = 60;  // minutes a day
    u.Byte500 = 1;
    u.Byte501 = 3;
    // These fields are six-byte Pascal reals, as their offsets 446, 452 and 458 show, so a double
    // cannot be stored directly. The three values are exact in binary and lose nothing in the
    // conversion.
    u.Real446 = Real48FromDouble(256.0);
    u.Real452 = Real48FromDouble(1024.0);
    u.Real458 = Real48FromDouble(4096.75);
    // Only this user carries traces of an earlier validation. The number in the note is the voice
    // phone from the table and appears again in the SHORTMSG.DAT notice, so change all three
    // together.
    if (number == kDemoValidated) {
        u.LetterFlags.Set('A');
        u.NumberedFlags.Set(1);
        u.SysOpNote.assign("Verdex| 404-555-7777 01/05/93");
    }
    return u;
}

StatusRecord DemoStatusRecord() {
    auto s = Zeroed<StatusRecord>();
    s.Text0.assign("TAG BBS v2.6c demonstration system");
    s.Text260.assign("Atlanta, Georgia");
    s.Text341.assign("404-555-0100");
    s.Text363.assign("Where new members get called back");
    s.DataDirFallback.assign(kFallbackDataDos);
    s.DataDirPrimary.assign(kPrimaryDataDos);
    s.Byte856 = 1;
    s.Byte857 = 4;
    s.BbsName.assign("The Callback Corner");
    s.SysOpDisplayName.assign("Dana Whitfield");
    s.Text987.assign("DEMO");
    s.BbsVersion.assign("v2.6c");
    s.Real3551 = Real48FromDouble(1234.0);
    s.Real3557 = Real48FromDouble(56.5);
    s.Word3585 = 1042;  // calls to date
    s.Word3587 = 7;
    s.Word3589 = 5;
    s.Word3591 = 3;
    s.Word3593 = 1;
    s.Word3603 = 2;
    s.Word3607 = 11;
    // This is a position in USER.LST, so it must keep pointing at the SYSOP row of DemoUserRecord.
    s.SysOpUserNumber = kDemoSysOp;
    s.Byte3628 = 1;
    return s;
}

// Creates the directories first, then the files, and stops at the first failure. Files written
// before that point stay, and running it again replaces them.
bool InitDemoBoard(const std::string& dir, const std::string& comLine, std::string& error) {
    std::error_code ec;
    // The path ends up in VRDXHOST.CFG, where a relative one would change its meaning with the
    // current directory of the program reading it.
    fs::path root = fs::absolute(dir, ec);
    if (ec) {
        error = "bad board directory " + dir;
        return false;
    }
    root = root.lexically_normal();
    // A trailing slash leaves an empty file name: "demo/" under /home becomes "/home/demo/", and
    // its parent is "/home/demo". The root directory has no file name either but must stay as it
    // is.
    if (!root.has_filename() && root != root.root_path()) root = root.parent_path();
    for (const char* sub : {kBoardBbsDir, kBoardDataDir, kBoardMailDir, kBoardDoorDir}) {
        // A directory that already exists is no error, but the call then returns false, so ec is
        // tested and not the result. Missing parents are created as well.
        fs::create_directories(root / sub, ec);
        if (ec) {
            error = "cannot create " + (root / sub).string() + ": " + ec.message();
            return false;
        }
    }
    const fs::path bbs = root / kBoardBbsDir, data = root / kBoardDataDir,
                   door = root / kBoardDoorDir;

    // STATUS.DAT holds a single record, passed as a list of one to share the writer.
    if (!WriteRecords(bbs / "STATUS.DAT", std::vector<StatusRecord>{DemoStatusRecord()}, error))
        return false;

    std::vector<UserRecord> users;
    users.reserve(kDemoUserCount);
    // The order matters: a user's number is given by the record's position in the file.
    for (int n = 0; n < kDemoUserCount; ++n) users.push_back(DemoUserRecord(n));
    if (!WriteRecords(data / "USER.LST", users, error)) return false;

    // The key characters and levels are repeated in DemoBoardDescription and have to be kept in
    // step with it.
    std::vector<ValidationRecord> keys = {
        Validation('~', 30, 60, 10, 5, "AB", {0, 1}),       // adults, the default key
        Validation('K', 20, 30, 5, 2, "K", {2}),            // children
        Validation('L', 25, 45, 5, 2, "AL", {3}),           // long distance
        Validation('P', 40, 90, 20, 10, "ABP", {0, 1, 4}),  // the pre-validation list's key
    };
    if (!WriteRecords(data / "VALIDATE.DAT", keys, error)) return false;

    // Area 0 keeps Byte65 and Byte66 at zero, while area 1 sets both to 1. MailAreaDirectory tells
    // the e-mail area from the others by exactly that pair.
    auto general = Zeroed<MailBoardRecord>();
    general.Directory.assign("C:\\BBS\\MSGS\\");
    auto email = Zeroed<MailBoardRecord>();
    email.Byte65 = 1;
    email.Byte66 = 1;
    email.Directory.assign(kMailDos);
    if (!WriteRecords(data / "MBOARDS.DAT", std::vector<MailBoardRecord>{general, email}, error))
        return false;

    auto notice = Zeroed<ShortMessageRecord>();
    notice.Text.assign("Your phone number 404-555-7777 was validated by Verdex v1.01S");
    // Ties the notice to record 4 of USER.LST, the user whose phone number the text gives.
    notice.UserNumber = kDemoValidated;
    if (!WriteRecords(data / "SHORTMSG.DAT", std::vector<ShortMessageRecord>{notice}, error))
        return false;

    // Always the defaults: a second init discards any settings saved in an existing VRDX100.DAT.
    ConfigRecord config = DefaultConfig();
    if (!WriteRecords(door / "VRDX100.DAT", std::vector<ConfigRecord>{config}, error)) return false;

    // The board's own area code is a local call: dial the seven digits.
    if (!WriteText(door / "VRDXFON.LST", {"1-404-/", "1-770-/1-770-"}, error)) return false;
    if (!WriteText(door / "VRDX_BAD.FON", {"976-", "404-555-0000", "911"}, error)) return false;
    if (!WriteText(door / "BBSRULES.TXT",
                   {"The Callback Corner - house rules", "", "1. Be kind.",
                    "2. One account per person.", "3. No pirated software."},
                   error))
        return false;

    // The || stops at the first failed write, so error keeps the reason for that file.
    for (const Screen& screen : DemoScreens()) {
        if (!WriteText(door / (std::string(screen.name) + ".MSG"), screen.plain, error) ||
            !WriteText(door / (std::string(screen.name) + ".CLR"), screen.colour, error))
            return false;
    }

    // File names with their lines, the text codes left in place for the time the text is used.
    // LD_ALERT speaks about the caller in the third person, while the other three greet the caller
    // and close with the SysOp's name.
    const std::vector<std::pair<const char*, std::vector<std::string>>> templates = {
        {"VALDUSER.TPL",
         {"Welcome to " + S('B'), "Hello " + U('U') + ",", "",
          "Your phone number " + T('V') + " checked out and your account is validated.",
          "Enjoy the board!", "", S('S')}},
        {"NOTLOCAL.TPL",
         {"About your validation", "Hello " + U('U') + ",", "",
          "The number " + T('V') + " is a long distance call for us, so the door",
          "could not call you back. I will look at your account by hand.", "", S('S')}},
        {"LD_ALERT.TPL",
         {"Long distance caller " + U('R'),
          U('R') + " (#" + U('#') + ") of " + U('C') + " asked for a callback",
          "to " + T('V') + ", which is not a local call."}},
        {"VRDXTRSH.TPL",
         {"Phone number already used", "Hello " + U('U') + ",", "",
          "The number " + T('V') + " was already used to validate " + T('T') + ".",
          "Please leave me a note if this is a mistake.", "", S('S')}},
    };
    for (const auto& [name, lines] : templates)
        if (!WriteText(door / name, lines, error)) return false;

    // Written last, after every file it leads to. The DRIVE.C line maps the DOS paths stored in
    // the records to this board directory.
    std::vector<std::string> host = {
        "; How this machine is wired for the door (see tagbbs --help).",
        "DRIVE.C=" + root.string(),
        "SHARE=yes",
    };
    // With no line given, a COM1 entry is still written but as a comment, which shows the form to
    // fill in by hand.
    host.push_back(comLine.empty() ? "; COM1=rfc2217://127.0.0.1:PORT" : "COM1=" + comLine);
    return WriteText(door / "VRDXHOST.CFG", host, error);
}

// A raw string, so the DOS backslashes stand as typed. Nothing here is derived from the tables
// above: a changed user, key, level or file name must be edited here too.
std::string DemoBoardDescription() {
    return R"(The demo board (tagbbs init DIR):
  DIR/BBS/STATUS.DAT            board status; BbsPath C:\BBS, data directories
                                C:\BBS\DATA\ (primary) and C:\BBS\ (fallback)
  DIR/BBS/DATA/USER.LST         users, below
  DIR/BBS/DATA/VALIDATE.DAT     keys ~ (adults, SL 30), K (kids, SL 20),
                                L (long distance, SL 25), P (pre-validated, SL 40)
  DIR/BBS/DATA/MBOARDS.DAT      area 0 general, area 1 e-mail in C:\BBS\MAIL\
  DIR/BBS/DATA/SHORTMSG.DAT     one notice for user 4
  DIR/BBS/MAIL/                 the e-mail area (FidoNet stored messages)
  DIR/DOORS/VERDEX/             the door's start directory: VRDX100.DAT (defaults),
                                VRDXFON.LST (404 local, 770 local), VRDX_BAD.FON,
                                BBSRULES.TXT, screens VRDXOPEN OKAY2VAL AFTERVAL
                                PREVALED TRASHFON NOTLOCAL NUISANCE PRE-DOWN (.MSG and
                                .CLR), templates VALDUSER NOTLOCAL LD_ALERT VRDXTRSH
                                (.TPL), VRDXHOST.CFG (DRIVE.C=DIR, COM1 if given)
Users (record: user name / real name, password, voice phone, SL):
  0  new-user template, SL 10 (every SL 10 user is not yet validated)
  1  SYSOP / Dana Whitfield, BACKDOOR, 404-555-0100, SL 255
  2  RUSTY NAIL / Martin Keller, SECRET, 404-555-1212, SL 10   new adult
  3  SKATER KID / Tommy Brandt, PIZZA, 404-555-3434, SL 10     new child, 12 years old
  4  OLD TIMER / Grace Okafor, COBBLER, 404-555-7777, SL 50    already validated
  5  GONE AWAY / Victor Lane, NOWHERE, 404-555-9999, SL 10     deleted (RecordNumber 0)
  6  BIG APPLE / Rita Fernandez, SUBWAY, 212-555-4545, SL 10   new adult, long distance
)";
}
