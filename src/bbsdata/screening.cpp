// The screening lists: VRDX_BAD.FON (forbidden numbers), PRE_VAL.LST (pre-validated callers),
// VRDXFON.LST (local exchanges and how to dial them) and the trashcan list (numbers used up).
// All are plain text the SysOp edits by hand, so nothing here trusts a line's shape.
#include "bbsdata/screening.h"

#include <algorithm>
#include <optional>

#include "bbsdata/phone_form.h"
#include "bbsdata/tag_files.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "run/shared_list.h"
#include "terminal/dialogue.h"
#include "trashcan/trashcan_list.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A character a written phone number is made of.
bool IsNumberChar(char c) {
    return IsDigit(c) || c == '-' || c == '(' || c == ')' || c == '.' || c == ' ';
}

// The text without the spaces around it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The number field of a trashcan entry (what stands before its ";DATA" or ";VOICE" marker).
std::string_view TrashcanEntryNumber(std::string_view line) {
    return Trimmed(line.substr(0, std::min(line.find(';'), line.size())));
}

// The pattern occurs at pos of text, every "?" of it standing for one digit.
bool PatternAt(std::string_view pattern, std::string_view text, std::size_t pos) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char want = pattern[i];
        const char have = text[pos + i];
        if (want == '?' ? !IsDigit(have) : want != have) return false;
    }
    return true;
}

}  // namespace

bool IsDialSafeNumber(std::string_view number) {
    for (char c : number)
        if (!IsDigit(c) && c != '-' && c != '(' && c != ')' && c != ' ') return false;
    return true;
}

bool BadNumberLineMatches(std::string_view line, std::string_view number) {
    if (line.empty() || line.size() > number.size()) return false;
    // Matching "?" against a digit in place is the same as trying every digit for it, for any
    // number of "?": a line of the hundred numbers '404-555-12??' costs one pass, not a hundred.
    for (std::size_t pos = 0; pos + line.size() <= number.size(); ++pos)
        if (PatternAt(line, number, pos)) return true;
    return false;
}

bool IsBadNumber(std::string_view fileName, std::string_view number) {
    if (!FileExists(fileName, Door().LastDosError)) {
        LogLine(std::string(fileName) + " not found...");
        LogLine("WARNING - Without this file illegal phone numbers may be dialed...");
        return false;
    }
    TextReader list;
    if (list.Open(fileName) != kDosOk) RunTimeError(kIoOpenError, "open", fileName);
    std::string line;
    bool bad = false;
    // The entry is brought to the number's grouping first, so '404-5551212' cannot pass a
    // '976-' line by being written without its second dash.
    while (!bad && list.ReadLine(line))
        bad = BadNumberLineMatches(CanonicalListNumber(line), number);
    if (!bad && list.Error() != kDosOk) RunTimeError(kIoReadError, "read", fileName);
    list.Close();
    return bad;
}

char PreValidationKey(std::string_view line, std::string_view name, std::string_view number) {
    const std::string upper = UpperText(line);
    const std::size_t key = upper.find("KEY=");
    if (key == std::string::npos || key + 4 >= upper.size()) return 0;
    const std::string wanted = UpperText(Trimmed(name));
    if (wanted.empty()) return 0;
    // The first run of number characters that makes a whole number is the line's number. The
    // name field is what is left without it and the "KEY=" letters: the caller's whole name.
    for (std::size_t start = 0; start < upper.size();) {
        if (!IsNumberChar(upper[start]) || upper[start] == ' ') {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < upper.size() && IsNumberChar(upper[end])) ++end;
        const std::optional<std::string> found = CanonicalPhone(upper.substr(start, end - start));
        if (!found) {
            start = end;
            continue;
        }
        if (*found != number) return 0;
        std::string rest = upper.substr(0, start) + upper.substr(end);
        for (std::size_t at; (at = rest.find("KEY=")) != std::string::npos;) rest.erase(at, 5);
        if (Trimmed(rest) != wanted) return 0;
        return upper[key + 4];
    }
    return 0;
}

bool PreValidationLookup(std::string_view fileName, std::string_view name,
                         std::string_view number) {
    DoorState& door = Door();
    door.PreValidated = false;
    if (!FileExists(fileName, door.LastDosError)) return false;
    // Held from the read to the rename: two nodes that mark the list at once (also through
    // links to one list) each see the other's mark, and no caller's line serves twice.
    ListLock lock;
    LockSharedList(lock, fileName);
    std::string bytes;
    if (ReadFileBytes(fileName, bytes) != kDosOk) return false;

    // Every line keeps its own bytes and line end; only the used line gains its mark. What
    // lies behind a Ctrl-Z is no line of the list, and stays as it was.
    const std::size_t cut = std::min(bytes.find(kCtrlZ), bytes.size());
    std::string_view body = std::string_view(bytes).substr(0, cut);
    std::string rewritten;
    rewritten.reserve(bytes.size() + 2);
    bool used = false;
    while (!body.empty()) {
        const std::size_t take = RawLineLength(body);
        const std::string_view raw = body.substr(0, take);
        body.remove_prefix(take);
        const std::string_view line = TextLineOf(raw);
        bool useThis = false;
        if (!used && (line.empty() || line[0] != '*')) {
            const char key = PreValidationKey(line, name, number);
            // A key without a record leaves the record chosen so far in place.
            ValidationRecord record{};
            useThis = key != 0 && FindValidationKey(door.Status, key, record, door.FileShareMode);
            if (useThis) door.Validation = record;
        }
        // A used line keeps its text behind the mark, so the SysOp still sees whom it served.
        if (useThis) rewritten += "* ";
        rewritten += raw;
        used = used || useThis;
    }
    rewritten.append(bytes, cut, std::string::npos);
    // One rename over the old list, beside the file its links name and with its mode: it is
    // never missing or half-written, even if the run ends right here.
    ReplacementFile file;
    if (ReplaceFileContent(fileName, "$TMPVAL$.$$$", rewritten, &file) != kDosOk)
        RunTimeError(file.FailureCode(), file.FailureOperation(), file.TemporaryPath());

    door.PreValidated = used;
    return used;
}

bool TranslateLine(std::string_view line, std::string& number) {
    const std::string compact = RemoveChar(' ', line);
    const std::size_t slash = compact.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    const std::string_view from = std::string_view(compact).substr(0, slash);
    if (std::string_view(number).substr(0, from.size()) != from) return false;
    std::string dialled = compact.substr(slash + 1) + number.substr(from.size());
    if (dialled.size() > 18) dialled.resize(18);
    number = dialled;
    return true;
}

void TranslateNumber() {
    DoorState& door = Door();
    const std::string listName = JoinPath(door.StartDirectory, "VRDXFON.LST");
    TextReader list;
    if (list.Open(listName) != kDosOk) {
        // The "+" stands between the directory and the name's own separator, also for "/".
        ConsoleWriteLine("Error oppening " + JoinPath(door.StartDirectory + "+", "VRDXFON.LST"));
        SendText("Error in Phone Translation - Please Inform the SysOp");
        SendCrLf();  // never a paging pause on the way out
        HaltOnFile(kExitTranslationList, listName, std::string(kDoorDirectoryOrigin));
    }
    std::string number = door.Phone.str();
    std::string line;
    while (list.ReadLine(line)) {
        if (TranslateLine(line, number)) {
            door.CallbackAllowed = true;
            door.Phone.assign(number);
            break;
        }
    }
    if (!door.CallbackAllowed && list.Error() != kDosOk)
        RunTimeError(kIoReadError, "read", listName);
    list.Close();
}

int TrashcanCount(std::string_view number) {
    DoorState& door = Door();
    TextReader list;
    if (list.Open(door.Config.TrashcanList.str()) != kDosOk) return 0;
    int count = 0;
    std::string line;
    while (list.ReadLine(line)) {
        // An entry counts when its number, in the caller's grouping, is his number; a line of
        // another shape still counts when it holds the number read with "1-" in front, as an
        // entry written with or without the long distance prefix does.
        const bool same = !line.empty() && line[0] != ';' &&
                          CanonicalListNumber(TrashcanEntryNumber(line)) == number;
        if (!same && ("1-" + line).find(number) == std::string::npos) continue;
        ++count;
        door.TrashcanMatchName.assign(TrashcanEntryName(line));
    }
    list.Close();
    return count;
}
