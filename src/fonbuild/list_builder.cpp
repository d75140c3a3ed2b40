// fonbuild, the trashcan list builder. It asks before it throws an existing list away, then
// writes the list anew from the user file: a header, and for every active user above the
// new-user level his data number and, when the configuration says so, his voice number. The
// new list is written beside the old one and replaces it in one rename when it is done.
#include "fonbuild/list_builder.h"

#include <cstdio>

#include "bbsdata/tag_files.h"
#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/list_lock.h"
#include "platform/dos/paths.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "records/records.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "run/file_origin.h"
#include "trashcan/status_line.h"
#include "trashcan/trashcan_list.h"
#include "trashcan/upkeep_run.h"

namespace {

constexpr uint8_t kIntensity = 0x08;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr unsigned kPausePollMs = 1;

constexpr std::string_view kTitle = "Verdex v1.00 Standard \"Trashcan Maintenance Utility\"";
constexpr std::string_view kSubTitle =
    "*** Creates a \"NEW\"  TrashPhone List adding \"ALL\" validated users ***";
constexpr std::string_view kColumnHeader =
    "   Users Real Name               User#   Status:Added/Not Added          ";

// The list's own name for the question: what follows the last separator, DOS or native.
std::string BareName(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

constexpr std::string_view kTemporaryName = "$TMPFON$.$$$";
// How many user records are read at a time.
constexpr std::size_t kUserBlockRecords = 1024;

void WriteListLine(ReplacementFile& list, std::string_view line) {
    if (list.WriteLine(line) != kDosOk) RunTimeError(kIoWriteError, "write", list.TemporaryPath());
}

// What the builder notes of the old list before it writes the new one: where a door's
// append to it starts (behind its last byte, or on a Ctrl-Z in its last 128 bytes, which the
// append writes over) and the bytes just before that point, to know the list again.
struct OldListEnd {
    uint64_t appendFrom = 0;
    std::string before;
};

// Takes the list's lock, or ends the run through the run-time error path.
void LockList(ListLock& lock, std::string_view listName, ListLockPart part) {
    const DosResult error = lock.Acquire(listName, part);
    if (error != kDosOk)
        RunTimeError(error == kDosLockViolation ? kIoOpenError : kIoCreateError, "lock",
                     lock.Path());
}

// Noted under the list's lock, so no door's append is seen half made.
OldListEnd NoteOldListEnd(std::string_view listName) {
    ListLock lock;
    LockList(lock, listName, ListLockPart::Change);
    OldListEnd end;
    FileStamp stamp;
    if (GetFileStamp(listName, stamp) != kDosOk) return end;
    const uint64_t from = stamp.size > kCtrlZWindow ? stamp.size - kCtrlZWindow : 0;
    std::string tail;
    if (ReadFileBytes(listName, tail, from) != kDosOk) return end;
    tail = tail.substr(0, tail.find(kCtrlZ));
    end.appendFrom = from + tail.size();
    end.before = std::move(tail);
    return end;
}

// The entries a door on another node appended to the old list while the new one was being
// written: the new list takes them over, so no validation made meanwhile is lost.
void CarryOverAppended(ReplacementFile& list, std::string_view listName, const OldListEnd& old) {
    std::string now;
    const uint64_t from = old.appendFrom - old.before.size();
    if (ReadFileBytes(listName, now, from) != kDosOk || now.size() <= old.before.size() ||
        now.compare(0, old.before.size(), old.before) != 0)
        return;
    std::string_view appended = std::string_view(now).substr(old.before.size());
    appended = appended.substr(0, appended.find(kCtrlZ));
    // The line end a door puts first when the old list's last line had none.
    const std::size_t text = appended.find_first_not_of("\r\n");
    if (text == std::string_view::npos) return;
    appended.remove_prefix(text);
    std::string block(appended);
    if (block.back() != '\n') block += "\r\n";
    if (list.Write(block) != kDosOk) RunTimeError(kIoWriteError, "write", list.TemporaryPath());
}

// P holds the run until the next key, which is left waiting: it is the key read before the
// next record, so P there pauses again and ESC aborts.
void PollKeys(bool& aborted) {
    if (!KeyPressed()) return;
    const char key = UpperCase(static_cast<char>(ReadKey()));
    if (key == 'P') {
        while (!KeyPressed() && !KeyboardInputEnded()) Delay(kPausePollMs);
    } else if (key == kCharEsc) {
        aborted = true;
    }
}

void WriteEntry(ReplacementFile& list, const UserRecord& user, std::string_view phone, bool voice) {
    WriteListLine(list, TrashcanEntryLine(TrashcanEntryNow(phone, voice, user.RealName.str(),
                                                           user.RecordNumber)));
}

// The log and the console list the deleted and the unvalidated users in opposite order.
void ShowAndLogTotals(const BuilderTotals& totals) {
    const TotalsLine logged[] = {{"Total Users Added", totals.Added},
                                 {"Total Deleted Users", totals.Deleted},
                                 {"Total Unvalidated", totals.Unvalidated},
                                 kTotalsRule,
                                 {"Total User Records", totals.Processed}};
    const TotalsLine shown[] = {{"Total Users Added", totals.Added},
                                {"Total Unvalidated", totals.Unvalidated},
                                {"Total DELETED Users", totals.Deleted},
                                kTotalsRule,
                                {"Total User Records", totals.Processed}};
    LogTotals(logged);
    ShowTotals(shown);
}

}  // namespace

BuilderTotals AddValidatedUsers(const std::string& userFile, ReplacementFile& list,
                                const ConfigRecord& config, uint8_t shareMode) {
    BuilderTotals totals;
    RecordFile users(sizeof(UserRecord));
    if (users.Open(userFile, shareMode) != kDosOk) RunTimeError(kIoOpenError, "open", userFile);
    UserRecord user;
    if (users.Read(&user) != kDosOk) RunTimeError(kIoReadError, "read", userFile);
    const uint8_t newUserLevel = user.SL;
    const int64_t records = users.RecordCount();
    if (records < 0) RunTimeError(kIoReadError, "size", userFile);
    totals.Total = static_cast<int>(records - 1);
    SetCursorShape(14, 0);
    users.ReadAhead(kUserBlockRecords);

    bool aborted = false;
    for (int position = 1; position <= totals.Total && !aborted; ++position) {
        if (users.Read(&user) != kDosOk) RunTimeError(kIoReadError, "read", userFile);
        PollKeys(aborted);
        ++totals.Processed;
        StatusLine(totals.Processed, totals.Total, kBuilderKeys, kStatusRunningAttr);

        const bool deleted = user.RecordNumber == 0;
        const bool unvalidated = !deleted && user.SL == newUserLevel;
        if (deleted || unvalidated) {
            ++(deleted ? totals.Deleted : totals.Unvalidated);
            SetTextAttr(TextAttr() & ~kIntensity);
            ConsoleWriteLine(
                UpkeepUserLine(user.RealName.str(), "-----", "   NOT Added to Phone Listing"));
            continue;
        }
        SetTextAttr(TextAttr() | kIntensity);
        ++totals.Added;
        ConsoleWriteLine(UpkeepUserLine(user.RealName.str(),
                                        PadRight(IntToText(user.RecordNumber), 5),
                                        "   Added to Trashcan File"));
        if (!user.DataPhone.empty()) WriteEntry(list, user, user.DataPhone.str(), false);
        if (config.AddVoiceToTrash) WriteEntry(list, user, user.VoicePhone.str(), true);
    }
    users.Close().Ignore();  // records are written through: a failed close loses nothing
    return totals;
}

std::string ReadLocalLine() {
    std::string line;
    for (;;) {
        const uint8_t key = ReadKey();
        if (key == kEnter) break;
        if (key == kCharEsc) {
            line.clear();
            break;
        }
        if (key == 0) {
            ReadKey();  // the scan code of a cursor or function key: no place in a line
        } else if (key == kBackspace) {
            if (!line.empty()) {
                line.pop_back();
                ConsoleWrite("\b \b");
            }
        } else if (key >= ' ' && line.size() < kMaxTextLine) {
            line.push_back(static_cast<char>(key));
            ConsoleWrite(static_cast<char>(key));
        }
    }
    ConsoleWriteLine();
    return line;
}

void ReportRunTimeError(int code, std::string_view operation, std::string_view file) {
    ConsoleWriteLine("Runtime error " + IntToText(code) + ": cannot " + std::string(operation) +
                     " " + std::string(file));
}

void RunListBuilder() {
    DoorState& door = Door();
    door.StartDirectory = StartDirectoryPath();
    door.FileShareMode = ShareInstalled() ? kOpenDenyNone : kOpenCompatible;
    SetRunTimeErrorReporter(ReportRunTimeError);
    UseDoorFileOrigins();
    const uint8_t startAttr = TextAttr();

    ShowListScreen(kTitle, kSubTitle, kColumnHeader);

    ConsoleWriteLine("     Initilizing " + JoinPath(door.StartDirectory, kConfigFileName));
    LoadConfig(door.Config, door.TimeoutSeconds, door.FileShareMode, &door.LastDosError);
    ConsoleWriteLine("     Initilizing " + StatusFileName(door.Config));
    LoadStatus(door.Config, door.Status, door.FileShareMode);
    EmptyLogBuffer();
    HoldLogOpen();
    LogRunHeader();
    const std::string listName = door.Config.TrashcanList.str();
    LogLine("Creating a NEW " + listName);
    // From here on every end, a declined run and a run-time error included, writes out the
    // lines still waiting in the log buffer.
    AddExitProc([] { ForceFlushLog(); });

    if (FileExists(listName, door.LastDosError)) {
        ClrScr();
        ConsoleWrite("\a\a");
        ConsoleWriteLine("The current " + BareName(listName) + " will be overwritten!");
        ConsoleWrite("Type \"YES\" if you wish to continue : ");
        if (ReadLocalLine() != "YES") {
            // Only "YES" in capitals overwrites the list; any other answer ("yes" included)
            // keeps it, and says so.
            ConsoleWriteLine("The current " + BareName(listName) +
                             " was left as it was: only YES in capitals overwrites it.");
            Halt(kExitNormal);
        }
    }

    // The new list is written beside the old one and takes its place only once it is whole
    // (or the SysOp stopped the run with ESC): a run that fails before that, on a user file
    // that is missing or cannot be read, leaves the old list as it was.
    // One upkeep run over a list at a time (another builder, a /M run). The doors never wait
    // for this, only for the swap-in at the end.
    ListLock upkeep;
    TakeUpkeepLock(upkeep, listName);

    const OldListEnd old = NoteOldListEnd(listName);
    ReplacementFile list;
    if (list.Create(listName, kTemporaryName) != kDosOk)
        RunTimeError(kIoCreateError, "create", list.TemporaryPath());
    for (const std::string& line : TrashcanHeader(TrashcanCreator::Builder))
        WriteListLine(list, line);
    // The header is in the work file from the start, as a new list's should be.
    if (list.Flush() != kDosOk) RunTimeError(kIoWriteError, "write", list.TemporaryPath());

    const std::string userFile = LocateTagFile(door.Status, TagFile::User);
    if (!FileExists(userFile, door.LastDosError))
        HaltOnTagFile(kUserFileFailed, door.Status, userFile);
    const BuilderTotals totals = AddValidatedUsers(userFile, list, door.Config, door.FileShareMode);
    ShowAndLogTotals(totals);
    {
        // From the last look at what the doors appended to the rename, no door appends.
        ListLock lock;
        LockList(lock, listName, ListLockPart::Change);
        CarryOverAppended(list, listName, old);
        if (list.Commit() != kDosOk)
            RunTimeError(list.FailureCode(), list.FailureOperation(), list.TemporaryPath());
    }
    WriteHeldLog();
    ConsoleWrite('\a');
    EndUpkeepRun(startAttr);
}
