// Start-up, main loop and save. The record file stays open for the whole run; the record is
// written at start-up only when the file is created, and once more at the end.
#include "setup/setup.h"

#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/pc/console.h"
#include "setup/field_edit.h"
#include "setup/main_menu.h"

namespace {

// A failed transfer ends the run with the number the run-time library gives it; opening and
// closing report the DOS error itself.
[[noreturn]] void Fail(uint16_t dosError, int fallback, std::string_view operation) {
    RunTimeError(dosError != 0 ? dosError : fallback, operation, kConfigFileName);
}

void Check(uint16_t dosError, int fallback, std::string_view operation) {
    if (dosError != kDosOk) Fail(dosError, fallback, operation);
}

// Opens VRDX100.DAT, creating it with the defaults when it is not there. An existing file that
// refuses to open is never recreated: that would throw away the SysOp's settings.
void OpenConfigFile(RecordFile& file) {
    uint16_t result = file.Open(kConfigFileName);
    if (result == kDosOk) return;
    if (result != kDosFileNotFound) Fail(result, kIoOpenError, "open");

    const ConfigRecord defaults = DefaultConfig();
    Check(file.Create(kConfigFileName), kIoCreateError, "create");
    Check(file.Seek(0), kIoSeekError, "seek");
    if (file.Write(&defaults) != kDosOk) Fail(kDosShortWrite, kIoWriteError, "write");
    Check(file.Close(), kIoCloseError, "close");
    Check(file.Open(kConfigFileName), kIoOpenError, "open");
}

}  // namespace

void ReportSetupError(int code, std::string_view operation, std::string_view file) {
    std::string text = "Runtime error " + IntToText(code);
    if (code >= 0 && code <= 0xFFFF) text += " (" + DosErrorText(static_cast<uint16_t>(code)) + ")";
    text += ": ";
    text += operation;
    text += " ";
    text += file;
    GotoXY(1, 25);
    ClrEol();
    ConsoleWrite(text);
    ConsoleWriteLine();
}

void RunSetup() {
    SetRunTimeErrorReporter(ReportSetupError);
    // Whatever shape the field editor left behind, the SysOp gets the normal cursor back.
    AddExitProc([] { SetOverwriteCursor(); });

    RecordFile file(sizeof(ConfigRecord));
    OpenConfigFile(file);

    ConfigRecord config{};
    Check(file.Seek(0), kIoSeekError, "seek");
    if (file.Read(&config) != kDosOk) Fail(kDosShortRead, kIoReadError, "read");
    ClrScr();

    MainMenu(config);

    Check(file.Seek(0), kIoSeekError, "seek");
    if (file.Write(&config) != kDosOk) Fail(kDosShortWrite, kIoWriteError, "write");
    Check(file.Close(), kIoCloseError, "close");
    GotoXY(1, 25);
}
