// Display files and the text-code expander. Screens, mail templates and the mail tag line
// all pass through ExpandMacros, so a code means the same everywhere the SysOp can write it.
#include "terminal/display_file.h"

#include <cstdint>
#include <cstring>

#include "common/date_time.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/files.h"
#include "run/door_state.h"
#include "serial/com.h"
#include "terminal/dialogue.h"

namespace {

constexpr std::size_t kMaxLine = 255;
constexpr char kLineFeed = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;

std::string Num(int64_t value) {
    return IntToText(static_cast<int32_t>(value));
}

// One text code of a family: its letter and what it shows of the record behind the family.
template <typename Record>
struct TextCode {
    char letter;
    std::string (*value)(const Record&);
};

// The value of a family's code; a letter the family does not have shows as nothing.
template <typename Record, std::size_t N>
std::string CodeValue(const TextCode<Record> (&codes)[N], const Record& record, char letter) {
    for (const TextCode<Record>& code : codes)
        if (code.letter == letter) return code.value(record);
    return {};
}

std::string FirstName(const UserRecord& u) {
    const std::string name = ProperCase(u.RealName.str());
    const std::size_t space = name.find(' ');
    return space == std::string::npos ? std::string() : name.substr(0, space);
}

using DoorCode = TextCode<DoorState>;
using UserCode = TextCode<UserRecord>;
using StatusCode = TextCode<StatusRecord>;

// Ctrl-T: what the door itself knows of this call.
constexpr DoorCode kDoorCodes[] = {
    {'V', [](const DoorState& d) { return d.Phone.str(); }},
    {'P',
     [](const DoorState& d) {
         return std::string(d.TypedPasswordLength, static_cast<char>(kPasswordEcho));
     }},
    {'T', [](const DoorState& d) { return ProperCase(d.TrashcanMatchName.str()); }},
    {'A', [](const DoorState& d) { return Num(AgeFromBirthDate(d.Caller.BirthDate)); }},
    {'O', [](const DoorState& d) { return d.Caller.DataPhone.str(); }},
};

// Ctrl-U: the caller's user record.
constexpr UserCode kUserCodes[] = {
    {'A', [](const UserRecord& u) { return u.Text74.str(); }},
    {'B', [](const UserRecord& u) { return Num(u.Word480); }},
    {'C', [](const UserRecord& u) { return u.Location.str(); }},
    {'D', [](const UserRecord& u) { return Num(u.DSL); }},
    {'H', [](const UserRecord& u) { return Num(u.Byte499); }},
    {'I', [](const UserRecord& u) { return Num(u.Byte506); }},
    {'J', [](const UserRecord& u) { return u.UserName.str(); }},
    {'K', [](const UserRecord& u) { return u.SysOpNote.str(); }},
    {'L', [](const UserRecord& u) { return Num(u.Word198); }},
    {'M', [](const UserRecord& u) { return Num(u.Int478); }},
    {'P', [](const UserRecord& u) { return u.VoicePhone.str(); }},
    {'R', [](const UserRecord& u) { return ProperCase(u.RealName.str()); }},
    {'S', [](const UserRecord& u) { return Num(u.SL); }},
    {'T', [](const UserRecord& u) { return u.Text105.str(); }},
    {'U', FirstName},
    {'X', [](const UserRecord& u) { return Num(u.Byte500) + "/" + Num(u.Byte501); }},
    {'Z', [](const UserRecord& u) { return u.Text232.str(); }},
    {'1', [](const UserRecord& u) { return Num(u.Word476); }},
    {'2', [](const UserRecord& u) { return Num(Real48ToWhole(u.Real458)); }},
    {'3', [](const UserRecord& u) { return Num(u.Word474); }},
    {'4', [](const UserRecord& u) { return Num(Real48ToWhole(u.Real452)); }},
    {'5', [](const UserRecord& u) { return Num(u.Word472); }},
    {'6', [](const UserRecord& u) { return Num(Real48ToWhole(u.Real446)); }},
    {'7', [](const UserRecord& u) { return Num(u.Byte502); }},
    {'8', [](const UserRecord& u) { return Num(u.TimeUsed); }},
    {'#', [](const UserRecord& u) { return Num(u.RecordNumber); }},
    {'^', [](const UserRecord& u) { return Num(static_cast<uint16_t>(u.ValueB)); }},
    {'@', [](const UserRecord& u) { return Num(static_cast<uint16_t>(u.ValueC)); }},
};

// Ctrl-S: the board's status record.
constexpr StatusCode kStatusCodes[] = {
    {'A', [](const StatusRecord& s) { return s.Text0.str(); }},
    {'B', [](const StatusRecord& s) { return s.BbsName.str(); }},
    {'C', [](const StatusRecord& s) { return s.Text260.str(); }},
    {'D', [](const StatusRecord& s) { return s.Text363.str(); }},
    {'E', [](const StatusRecord& s) { return Num(s.Word3603); }},
    {'G', [](const StatusRecord& s) { return s.DataDirPrimary.str(); }},
    {'H', [](const StatusRecord& s) { return Num(s.Word3585); }},
    {'P', [](const StatusRecord& s) { return s.Text341.str(); }},
    {'S', [](const StatusRecord& s) { return s.SysOpDisplayName.str(); }},
    {'U', [](const StatusRecord& s) { return s.DataDirFallback.str(); }},
    {'Z', [](const StatusRecord& s) { return s.Text987.str(); }},
    {'1', [](const StatusRecord& s) { return Num(s.Byte856); }},
    {'2', [](const StatusRecord& s) { return Num(s.Byte857); }},
    {'3', [](const StatusRecord& s) { return Num(Real48ToWhole(s.Real3551)); }},
    {'4', [](const StatusRecord& s) { return Num(Real48ToWhole(s.Real3557)); }},
    {'5', [](const StatusRecord& s) { return Num(s.Word3585); }},
    {'6', [](const StatusRecord& s) { return Num(s.Word3587); }},
    {'7', [](const StatusRecord& s) { return Num(s.Word3589); }},
    {'8', [](const StatusRecord& s) { return Num(s.Word3591); }},
    {'9', [](const StatusRecord& s) { return Num(s.Word3593); }},
    {'0', [](const StatusRecord& s) { return Num(s.Word3607); }},
    {'#', [](const StatusRecord& s) { return Num(s.Byte3628); }},
};

std::string DoorValue(char letter) {
    return CodeValue(kDoorCodes, Door(), letter);
}

std::string UserValue(char letter) {
    return CodeValue(kUserCodes, Door().Caller, letter);
}

std::string StatusValue(char letter) {
    return CodeValue(kStatusCodes, Door().Status, letter);
}

// Puts value in place of the code at pos (the code character and its letter, or the code
// character alone at the end of the line), keeping the line within 255 characters.
// Returns the position just behind the inserted value.
std::size_t ReplaceCode(std::string& line, std::size_t pos, const std::string& value) {
    line.erase(pos, pos + 1 < line.size() ? 2 : 1);
    line.insert(pos, value);
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    return pos + value.size();
}

// Expands every code of one family. The search goes on behind each inserted value, so a
// value holding this family's own code character is shown as it stands: expanding it again
// could go on for ever (a phone number field holding Ctrl-T V, say).
// With inlineOnly a value loses its CR, LF and Ctrl-A, so it cannot start a line or a kludge.
void ExpandFamily(std::string& line, char code, std::string (*value)(char), bool inlineOnly) {
    std::size_t pos = 0;
    while ((pos = line.find(code, pos)) != std::string::npos) {
        char letter = pos + 1 < line.size() ? UpperCase(line[pos + 1]) : '\0';
        std::string inserted = letter ? value(letter) : std::string();
        if (inlineOnly) inserted = WithoutLineBreaks(inserted);
        pos = ReplaceCode(line, pos, inserted);
        if (pos > line.size()) break;
    }
}

// Removes the first code of a kind with its letter; true when there was one.
bool TakeFirst(std::string& line, char code) {
    std::size_t pos = line.find(code);
    if (pos == std::string::npos) return false;
    line.erase(pos, 2);
    return true;
}

}  // namespace

namespace {

std::string Expand(std::string_view text, bool inlineOnly) {
    std::string line(text.substr(0, kMaxLine));
    ExpandFamily(line, kCodeDoor, DoorValue, inlineOnly);
    // Only the first pause and the first clear of a line act; the pause comes before the
    // line is shown, and the clear reaches the caller's screen only.
    if (TakeFirst(line, kCodePause)) PressAnyKey();
    if (TakeFirst(line, kCodeClear) && !Door().LocalConsole) com_put(kFormFeed);
    ExpandFamily(line, kCodeUser, UserValue, inlineOnly);
    ExpandFamily(line, kCodeStatus, StatusValue, inlineOnly);
    if (line.size() < kMaxLine) line.push_back(kLineFeed);
    return line;
}

}  // namespace

std::string ExpandMacros(std::string_view text) {
    return Expand(text, false);
}

std::string ExpandMacrosInline(std::string_view text) {
    return Expand(text, true);
}

void ShowDisplayFile(std::string_view base) {
    DoorState& door = Door();
    std::string name(base);
    if (door.AnsiEnabled && FileExists(name + ".CLR", door.LastDosError))
        name += ".CLR";
    else if (FileExists(name + ".MSG", door.LastDosError))
        name += ".MSG";
    else
        return;
    NewLine();
    // The line said just before the screen reaches the caller whole before the screen starts.
    LetOutputDrain();
    TextReader file;
    if (file.Open(name) != kDosOk) return;
    std::string line;
    // A line that cannot be read ends the screen there, as if the file ended.
    while (file.ReadLine(line)) {
        for (char c : ExpandMacros(line)) {
            if (c == kLineFeed)
                NewLine();
            else
                SendChar(static_cast<uint8_t>(c));
        }
    }
    file.Close();
}
