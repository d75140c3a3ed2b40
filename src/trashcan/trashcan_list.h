// The trashcan phone list: a TAG-compatible text file of phone numbers already used to
// validate an account. Nine comment lines open it; every entry line begins with the number
// and has fixed columns after it. The builder writes it whole, the door appends to it,
// the "/M" run prunes it, and the screening counts it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who creates a list: the title of the header names that program's version.
enum class TrashcanCreator { Builder, Door };

// The nine comment lines a new list begins with.
std::vector<std::string> TrashcanHeader(TrashcanCreator creator);

// One entry line's fields. The columns are padded, never cut: a long number or name pushes
// the rest of the line to the right.
struct TrashcanEntry {
    std::string Phone;     // columns 1-13
    bool Voice = false;    // ";VOICE" marker, otherwise ";DATA" (columns 14-20)
    std::string RealName;  // columns 22-52
    int UserNumber = 0;    // columns 53-57
    std::string Date;      // columns 60-67, "12/05/92"
    std::string Time;      // columns 69-76, "14:07:09"
};

// The entry as the line written to the list (no line end).
std::string TrashcanEntryLine(const TrashcanEntry& entry);

// An entry for today's date and the current time.
TrashcanEntry TrashcanEntryNow(std::string_view phone, bool voice, std::string_view realName,
                               int userNumber);

// True for a comment line (it begins with ";").
bool IsTrashcanComment(std::string_view line);

// The name column of a line (columns 22-51, trailing spaces removed).
std::string TrashcanEntryName(std::string_view line);

// The user-number column of a line (columns 53-57, trailing spaces removed) read as a decimal
// number; nothing when it is not one.
std::optional<int> TrashcanEntryUserNumber(std::string_view line);

// True when a list line is an entry of the user kept at that position of the user file: the
// name column equals the real name exactly and the number column holds the position.
bool EntryBelongsTo(std::string_view line, std::string_view realName, int position);

// Appends entries to the list named listName, creating it with the door's header when it does
// not exist. An existing list that cannot be opened for appending, and any write failure, end
// the run through the run-time error path; an existing list is never truncated.
void AppendTrashcanEntries(std::string_view listName, const std::vector<TrashcanEntry>& entries);
