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

std::string DoorValue(char letter) {
    const DoorState& door = Door();
    switch (letter) {
        case 'V':
            return door.Phone.str();
        case 'P':
            return std::string(door.TypedPasswordLength, static_cast<char>(kPasswordEcho));
        case 'T':
            return ProperCase(door.TrashcanMatchName.str());
        case 'A':
            return Num(AgeFromBirthDate(door.Caller.BirthDate));
        case 'O':
            return door.Caller.DataPhone.str();
        default:
            return {};
    }
}

std::string UserValue(char letter) {
    const UserRecord& u = Door().Caller;
    switch (letter) {
        case 'A':
            return u.Text74.str();
        case 'B':
            return Num(u.Word480);
        case 'C':
            return u.Location.str();
        case 'D':
            return Num(u.DSL);
        case 'H':
            return Num(u.Byte499);
        case 'I':
            return Num(u.Byte506);
        case 'J':
            return u.UserName.str();
        case 'K':
            return u.SysOpNote.str();
        case 'L':
            return Num(u.Word198);
        case 'M':
            return Num(u.Int478);
        case 'P':
            return u.VoicePhone.str();
        case 'R':
            return ProperCase(u.RealName.str());
        case 'S':
            return Num(u.SL);
        case 'T':
            return u.Text105.str();
        case 'U': {
            std::string name = ProperCase(u.RealName.str());
            std::size_t space = name.find(' ');
            return space == std::string::npos ? std::string() : name.substr(0, space);
        }
        case 'X':
            return Num(u.Byte500) + "/" + Num(u.Byte501);
        case 'Z':
            return u.Text232.str();
        case '1':
            return Num(u.Word476);
        case '2':
            return Num(Real48ToWhole(u.Real458));
        case '3':
            return Num(u.Word474);
        case '4':
            return Num(Real48ToWhole(u.Real452));
        case '5':
            return Num(u.Word472);
        case '6':
            return Num(Real48ToWhole(u.Real446));
        case '7':
            return Num(u.Byte502);
        case '8':
            return Num(u.TimeUsed);
        case '#':
            return Num(u.RecordNumber);
        case '^':
            return Num(static_cast<uint16_t>(u.ValueB));
        case '@':
            return Num(static_cast<uint16_t>(u.ValueC));
        default:
            return {};
    }
}

std::string StatusValue(char letter) {
    const StatusRecord& s = Door().Status;
    switch (letter) {
        case 'A':
            return s.Text0.str();
        case 'B':
            return s.BbsName.str();
        case 'C':
            return s.Text260.str();
        case 'D':
            return s.Text363.str();
        case 'E':
            return Num(s.Word3603);
        case 'G':
            return s.DataDirPrimary.str();
        case 'H':
            return Num(s.Word3585);
        case 'P':
            return s.Text341.str();
        case 'S':
            return s.SysOpDisplayName.str();
        case 'U':
            return s.DataDirFallback.str();
        case 'Z':
            return s.Text987.str();
        case '1':
            return Num(s.Byte856);
        case '2':
            return Num(s.Byte857);
        case '3':
            return Num(Real48ToWhole(s.Real3551));
        case '4':
            return Num(Real48ToWhole(s.Real3557));
        case '5':
            return Num(s.Word3585);
        case '6':
            return Num(s.Word3587);
        case '7':
            return Num(s.Word3589);
        case '8':
            return Num(s.Word3591);
        case '9':
            return Num(s.Word3593);
        case '0':
            return Num(s.Word3607);
        case '#':
            return Num(s.Byte3628);
        default:
            return {};
    }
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
void ExpandFamily(std::string& line, char code, std::string (*value)(char)) {
    std::size_t pos = 0;
    while ((pos = line.find(code, pos)) != std::string::npos) {
        char letter = pos + 1 < line.size() ? UpperCase(line[pos + 1]) : '\0';
        pos = ReplaceCode(line, pos, letter ? value(letter) : std::string());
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

std::string ExpandMacros(std::string_view text) {
    std::string line(text.substr(0, kMaxLine));
    ExpandFamily(line, kCodeDoor, DoorValue);
    // Only the first pause and the first clear of a line act; the pause comes before the
    // line is shown, and the clear reaches the caller's screen only.
    if (TakeFirst(line, kCodePause)) PressAnyKey();
    if (TakeFirst(line, kCodeClear) && !Door().LocalConsole) com_put(kFormFeed);
    ExpandFamily(line, kCodeUser, UserValue);
    ExpandFamily(line, kCodeStatus, StatusValue);
    if (line.size() < kMaxLine) line.push_back(kLineFeed);
    return line;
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
