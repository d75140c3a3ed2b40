// The trashcan list's header and entry lines, and the door's append to it. The columns are
// TAG's trashcan phone file's, so the SysOp can hand the same file to the board.
#include "trashcan/trashcan_list.h"

#include <cstddef>

#include "common/date_time.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "run/activity_log.h"
#include "run/shared_list.h"

namespace {

constexpr std::string_view kBuilderTitle =
    "   TAG Compatible Trashcan.Fon Listing - Created by Verdex v1.00S  ";
constexpr std::string_view kDoorTitle =
    "   TAG Compatible Trashcan.Fon Listing - Created by Verdex v1.01S  ";

constexpr std::size_t kNameColumn = 21;  // column 22, 0-based
constexpr std::size_t kNameWidth = 30;   // columns 22-51: the name as the readers take it
constexpr std::size_t kNumberColumn = 52;
constexpr std::size_t kNumberWidth = 5;

std::string Column(std::string_view line, std::size_t start, std::size_t width) {
    if (start >= line.size()) return {};
    return TrimTrailing(' ', line.substr(start, width));
}

}  // namespace

std::vector<std::string> TrashcanHeader(TrashcanCreator creator) {
    std::vector<std::string> lines;
    // The same box as the logs' header, commented out: the first of its five leading spaces
    // becomes the ";" that makes the board skip the line.
    for (std::string line :
         LogHeaderBox(creator == TrashcanCreator::Builder ? kBuilderTitle : kDoorTitle)) {
        line[0] = ';';
        lines.push_back(std::move(line));
    }
    const std::string dashes = ";" + std::string(75, '-') + "    ";
    lines.push_back(";");
    lines.push_back(dashes);
    lines.push_back(";Phone Number" + std::string(8, ' ') + PadRight("Users Real Name", 31) +
                    "User#" + "    Date    Time");
    lines.push_back(dashes);
    return lines;
}

std::string TrashcanEntryLine(const TrashcanEntry& entry) {
    return PadRight(entry.Phone, 13) + PadRight(entry.Voice ? ";VOICE" : ";DATA", 7) + " " +
           PadRight(entry.RealName, 31) + PadRight(IntToText(entry.UserNumber), 5) + "  " +
           entry.Date + " " + entry.Time;
}

TrashcanEntry TrashcanEntryNow(std::string_view phone, bool voice, std::string_view realName,
                               int userNumber) {
    TrashcanEntry entry;
    entry.Phone = phone;
    entry.Voice = voice;
    entry.RealName = realName;
    entry.UserNumber = userNumber;
    entry.Date = DateText("S");
    entry.Time = TimeText();
    return entry;
}

bool IsTrashcanComment(std::string_view line) {
    return !line.empty() && line[0] == ';';
}

std::string TrashcanEntryName(std::string_view line) {
    return Column(line, kNameColumn, kNameWidth);
}

std::optional<int> TrashcanEntryUserNumber(std::string_view line) {
    const std::string text = Column(line, kNumberColumn, kNumberWidth);
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool EntryBelongsTo(std::string_view line, std::string_view realName, int position) {
    // Most lines belong to someone else: a quick look at the name column spares them the
    // full column decoding.
    if (line.size() <= kNameColumn || line.compare(kNameColumn, realName.size(), realName) != 0)
        return false;
    if (TrashcanEntryName(line) != realName) return false;
    const std::optional<int> number = TrashcanEntryUserNumber(line);
    return number && *number == position;
}

void AppendTrashcanEntries(std::string_view listName, const std::vector<TrashcanEntry>& entries) {
    // Held to the end of the append: /M and the builder take in what a door added before they
    // put their own list in place.
    ListLock lock;
    LockSharedList(lock, listName);
    TextWriter list;
    bool created = false;
    // Only a list that is not there is created; one that exists but refuses the append is an
    // error, never a reason to start it afresh and lose its entries.
    if (list.AppendOrCreate(listName, created) != kDosOk)
        RunTimeError(kIoOpenError, "open for appending", listName);
    if (created) {
        for (const std::string& line : TrashcanHeader(TrashcanCreator::Door))
            if (list.WriteLine(line) != kDosOk) RunTimeError(kIoWriteError, "write", listName);
    }
    for (const TrashcanEntry& entry : entries)
        if (list.WriteLine(TrashcanEntryLine(entry)) != kDosOk)
            RunTimeError(kIoWriteError, "write", listName);
    if (list.Close() != kDosOk) RunTimeError(kIoCloseError, "close", listName);
}
