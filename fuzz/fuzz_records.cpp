// The record loaders read files other programs write, which may be short, stale or garbage.
// A whole record is taken byte for byte; a short file ends the run with the loader's own code
// (or the run-time error path), never with a crash or a record half read into a neighbour;
// and the "/M" pass over any user file takes out exactly the lines of deleted users.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/tag_files.h"
#include "common/config_record.h"
#include "fuzz_support.h"
#include "maintenance/maintenance.h"
#include "platform/dos/files.h"
#include "records/records.h"
#include "trashcan/trashcan_list.h"

namespace {

template <typename Record>
bool SameBytes(const Record& record, const uint8_t* bytes) {
    return std::memcmp(&record, bytes, sizeof record) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzzing::FreshRun();
    DoorState& door = Door();
    // Relative names: the records hold short paths, and the run works in the scratch directory.
    door.Config.BbsPath.assign(".");
    door.Status.DataDirPrimary.assign("");
    door.Status.DataDirFallback.assign("");
    const uint8_t which = data[0] % 6;
    const uint8_t arg = data[1];
    const uint8_t* file = data + 2;
    const size_t fileSize = size - 2;
    for (const char* name :
         {"VRDX100.DAT", "STATUS.DAT", "USER.LST", "VALIDATE.DAT", "MBOARDS.DAT", "TRASH.LST"})
        fuzzing::RemoveScratchFile(name);

    switch (which) {
        case 0: {  // the configuration record: a short file leaves what it had
            fuzzing::WriteScratchFile("VRDX100.DAT", file, fileSize);
            ConfigRecord config = DefaultConfig();
            uint16_t timeout = 0;
            FUZZ_CHECK(fuzzing::RunBody([&] { LoadConfig(config, timeout); }) == 0);
            const size_t kept = std::min(fileSize, sizeof config);
            FUZZ_CHECK(std::memcmp(&config, file, kept) == 0);
            FUZZ_CHECK(timeout == static_cast<uint16_t>(config.TimeoutMinutes * 60));
            break;
        }
        case 1: {  // the board's status record: whole or code 3
            fuzzing::WriteScratchFile("STATUS.DAT", file, fileSize);
            StatusRecord status{};
            const int code = fuzzing::RunBody([&] { LoadStatus(door.Config, status, 2); });
            if (fileSize >= sizeof status) {
                FUZZ_CHECK(code == 0);
                FUZZ_CHECK(SameBytes(status, file));
            } else {
                FUZZ_CHECK(code == kStatusFileFailed);
            }
            break;
        }
        case 2: {  // one user record: whole, or code 4 / a read error
            fuzzing::WriteScratchFile("USER.LST", file, fileSize);
            const int16_t n = static_cast<int16_t>(arg % 8);
            UserRecord user{};
            std::string name;
            const int code = fuzzing::RunBody(
                [&] { name = ReadUserName(door.Status, n, user, door.FileShareMode); });
            if (fileSize >= (n + 1) * sizeof user) {
                FUZZ_CHECK(code == 0);
                FUZZ_CHECK(SameBytes(user, file + n * sizeof user));
                FUZZ_CHECK(name == user.UserName.str());
            } else {
                FUZZ_CHECK(code == kUserFileFailed || code == kIoReadError);
            }
            break;
        }
        case 3: {  // the validation file: a key found is a whole record with that key
            fuzzing::WriteScratchFile("VALIDATE.DAT", file, fileSize);
            ValidationRecord found{};
            bool ok = false;
            const char key = static_cast<char>(arg);
            FUZZ_CHECK(fuzzing::RunBody([&] {
                           ok = FindValidationKey(door.Status, key, found, door.FileShareMode);
                       }) == 0);
            if (ok) {
                const auto want = static_cast<unsigned char>(key);
                const auto got = static_cast<unsigned char>(found.Key);
                FUZZ_CHECK(got == std::toupper(want) || (got == want && !std::islower(want)));
                bool whole = false;
                for (size_t at = 0; at + sizeof found <= fileSize; at += sizeof found)
                    whole = whole || SameBytes(found, file + at);
                FUZZ_CHECK(whole);
            }
            break;
        }
        case 4: {  // the message areas
            fuzzing::WriteScratchFile("MBOARDS.DAT", file, fileSize);
            std::string mail;
            const int code = fuzzing::RunBody(
                [&] { mail = FindMailDirectory(door.Status, door.FileShareMode); });
            FUZZ_CHECK(code == 0 || code == kIoReadError);
            FUZZ_CHECK(mail.size() <= 79);
            break;
        }
        case 5: {  // the "/M" pass: user records, then the trashcan list
            const size_t users = std::min<size_t>(arg % 6, fileSize / sizeof(UserRecord));
            const size_t userBytes = users * sizeof(UserRecord);
            fuzzing::WriteScratchFile("USER.LST", file, userBytes);
            fuzzing::WriteScratchFile("TRASH.LST", file + userBytes, fileSize - userBytes);
            std::vector<UserRecord> records(users);
            if (userBytes) std::memcpy(records.data(), file, userBytes);
            std::vector<std::string> expected;
            int removed = 0;
            for (const std::string& line : fuzzing::ReadLines("TRASH.LST")) {
                bool gone = false;
                for (size_t p = 1; p < users && !gone; ++p)
                    gone = records[p].RecordNumber == 0 &&
                           EntryBelongsTo(line, records[p].RealName.str(), static_cast<int>(p));
                if (gone)
                    ++removed;
                else
                    expected.push_back(line);
            }
            MaintenanceTotals totals;
            FUZZ_CHECK(fuzzing::RunBody([&] {
                           totals = RemoveDeletedUsers("USER.LST", "TRASH.LST", "$TMPTRSH.$$$");
                       }) == 0);
            FUZZ_CHECK(totals.Total == (users > 0 ? static_cast<int>(users) - 1 : 0));
            FUZZ_CHECK(totals.Processed == totals.Total);
            FUZZ_CHECK(totals.Active + totals.Deleted == totals.Processed);
            FUZZ_CHECK(totals.Removed == removed);
            // The list was rewritten only when something went; otherwise it is the file as given.
            if (removed > 0) FUZZ_CHECK(fuzzing::ReadLines("TRASH.LST") == expected);
            break;
        }
    }
    return 0;
}
