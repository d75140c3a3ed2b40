// The screening and trouble lists are text the SysOp edits by hand. Whatever a list holds, a
// readable list never takes the run-time error path, lookups answer within what the list
// holds, a pre-validation rewrite keeps every line, and an appended entry keeps everything
// that was there and is found again by the next lookup.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/nuisance.h"
#include "bbsdata/screening.h"
#include "fuzz_support.h"
#include "maintenance/maintenance.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "records/records.h"
#include "trashcan/trashcan_list.h"

namespace {

std::string FileBytes(const std::string& name) {
    std::string bytes;
    FILE* f = std::fopen(JoinPath(fuzzing::ScratchDirectory(), name).c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// An append writes at the first Ctrl-Z (what stood behind a mark further back than the last 128
// bytes is put back after the new lines), and may end an unfinished last line first; everything
// before that mark stays as it was.
void CheckKeptBefore(const std::string& before, const std::string& after) {
    const std::string kept = before.substr(0, before.find('\x1a'));
    FUZZ_CHECK(after.size() > kept.size());
    FUZZ_CHECK(after.compare(0, kept.size(), kept) == 0);
}

// Whether a new line appended to the file starts a line of its own: every reader sees what is
// written at the first Ctrl-Z, and a last line without its line end takes the new entry on (a
// text file, as the append writes it). A lone CR ends a line as CR LF does.
bool AppendStartsALine(const std::string& bytes) {
    const std::string kept = bytes.substr(0, bytes.find('\x1a'));
    return kept.empty() || kept.back() == '\n' || kept.back() == '\r';
}

// Whether a key can be written into a trouble list and read back as the same field: a caller's
// number or name holds no run of two spaces (the gap between the columns), no edge spaces and
// nothing shaped like the date and time that end an entry.
bool RoundTripsAsAField(const std::string& key) {
    return key.find("  ") == std::string::npos && key.front() != ' ' && key.back() != ' ' &&
           key.find_first_of("/:") == std::string::npos;
}

void WriteValidationFile() {
    std::vector<ValidationRecord> records(3);
    const char keys[] = {'A', 'B', 'Z'};
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].Key = keys[i];
        records[i].SL = static_cast<uint8_t>(20 + i);
    }
    fuzzing::WriteScratchFile("VALIDATE.DAT", reinterpret_cast<const uint8_t*>(records.data()),
                              records.size() * sizeof(ValidationRecord));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzing::FreshRun();
    static const bool once = (WriteValidationFile(), true);
    (void)once;
    DoorState& door = Door();
    door.Status.DataDirPrimary.assign("");  // the data files lie in the scratch directory
    door.Status.DataDirFallback.assign("");

    // The selector, then the number or name up to a line feed, then the list.
    const int which = data[0] % 6;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t lf = rest.find('\n');
    std::string key(rest.substr(0, std::min<size_t>(lf == std::string_view::npos ? 0 : lf, 30)));
    const std::string_view list = lf == std::string_view::npos ? rest : rest.substr(lf + 1);
    const auto* listBytes = reinterpret_cast<const uint8_t*>(list.data());
    const std::string before(list);

    switch (which) {
        case 0: {  // forbidden numbers
            fuzzing::WriteScratchFile("VRDX_BAD.FON", listBytes, list.size());
            bool bad = false;
            FUZZ_CHECK(fuzzing::RunBody([&] { bad = IsBadNumber("VRDX_BAD.FON", key); }) == 0);
            const std::vector<std::string> lines = fuzzing::ReadLines("VRDX_BAD.FON");
            // A line holding the number itself forbids it ("?" in a line stands for a digit).
            if (!key.empty() && key.find('?') == std::string::npos &&
                std::find(lines.begin(), lines.end(), key) != lines.end())
                FUZZ_CHECK(bad);
            break;
        }
        case 1: {  // pre-validation: the used line is marked, every other line kept
            fuzzing::WriteScratchFile("PRE_VAL.LST", listBytes, list.size());
            const std::vector<std::string> was = fuzzing::ReadLines("PRE_VAL.LST");
            bool used = false;
            FUZZ_CHECK(fuzzing::RunBody([&] {
                           used = PreValidationLookup("PRE_VAL.LST", "JOHN SMITH", key);
                       }) == 0);
            const std::vector<std::string> now = fuzzing::ReadLines("PRE_VAL.LST");
            FUZZ_CHECK(now.size() == was.size());
            int marked = 0;
            for (size_t i = 0; i < was.size(); ++i) {
                if (now[i] == was[i]) continue;
                FUZZ_CHECK(now[i] == ("* " + was[i]).substr(0, 255));
                ++marked;
            }
            FUZZ_CHECK(marked == (used ? 1 : 0));
            FUZZ_CHECK(door.PreValidated == used);
            if (used)
                FUZZ_CHECK(door.Validation.Key == 'A' || door.Validation.Key == 'B' ||
                           door.Validation.Key == 'Z');
            break;
        }
        case 2: {  // local exchanges
            fuzzing::WriteScratchFile("VRDXFON.LST", listBytes, list.size());
            door.Phone.assign("1-" + key.substr(0, 16));
            FUZZ_CHECK(fuzzing::RunBody([] { TranslateNumber(); }) == 0);
            FUZZ_CHECK(door.Phone.str().size() <= 18);
            break;
        }
        case 3: {  // trashcan: counted, read column by column, appended to
            fuzzing::WriteScratchFile("TRASH.LST", listBytes, list.size());
            door.Config.TrashcanList.assign("TRASH.LST");  // relative to the start directory
            const std::vector<std::string> lines = fuzzing::ReadLines("TRASH.LST");
            int count = 0;
            FUZZ_CHECK(fuzzing::RunBody([&] { count = TrashcanCount(key); }) == 0);
            FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= lines.size());
            for (const std::string& line : lines) {
                (void)TrashcanEntryName(line);
                (void)TrashcanEntryUserNumber(line);
                (void)EntryBelongsTo(line, "JOHN SMITH", 7);
            }
            if (key.empty() || key.find_first_of("\r\x1a") != std::string::npos) break;
            const TrashcanEntry entry = TrashcanEntryNow(key, false, "JOHN SMITH", 7);
            FUZZ_CHECK(fuzzing::RunBody([&] {
                           AppendTrashcanEntries(door.Config.TrashcanList.str(), {entry});
                       }) == 0);
            CheckKeptBefore(before, FileBytes("TRASH.LST"));
            if (!AppendStartsALine(before)) break;
            int after = 0;
            FUZZ_CHECK(fuzzing::RunBody([&] { after = TrashcanCount(key); }) == 0);
            FUZZ_CHECK(after == count + 1);
            // A number wider than its column pushes the name out of the name column.
            if (key.size() <= 13) FUZZ_CHECK(door.TrashcanMatchName.str() == "JOHN SMITH");
            break;
        }
        case 4:    // nuisance numbers
        case 5: {  // callers who walked out
            const bool nuisance = which == 4;
            const char* name = nuisance ? "Nuisance.lst" : "USERABRT.LST";
            fuzzing::WriteScratchFile(name, listBytes, list.size());
            if (!nuisance) door.Caller.RealName.assign(key);
            auto count = [&] { return nuisance ? NuisanceCount(key) : UserAbortCount(key); };
            int was = 0;
            FUZZ_CHECK(fuzzing::RunBody([&] { was = count(); }) == 0);
            FUZZ_CHECK(static_cast<size_t>(was) <= fuzzing::ReadLines(name).size());
            if (key.empty() || key.find_first_of("\r\x1a") != std::string::npos) break;
            if (!RoundTripsAsAField(key)) break;
            FUZZ_CHECK(fuzzing::RunBody(
                           [&] { (void)(nuisance ? AddNuisance(key) : AddUserAbort(key)); }) == 0);
            CheckKeptBefore(before, FileBytes(name));
            if (!AppendStartsALine(before)) break;
            int now = 0;
            FUZZ_CHECK(fuzzing::RunBody([&] { now = count(); }) == 0);
            FUZZ_CHECK(now == was + 1);
            break;
        }
    }
    return 0;
}
