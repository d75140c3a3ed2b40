// The exit handler. Parts that end the run only choose the code; every report of the reason,
// the closing lines of the run's log block, the busy-file removal and the goodbye are here.
// It runs as an exit procedure registered after the serial shutdown, so the port is still
// open while it says goodbye and is closed right after it.
#include "door/exit_handler.h"

#include <chrono>
#include <string>

#include "bbsdata/nuisance.h"
#include "common/text.h"
#include "door/busy_file.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/exit.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "run/file_origin.h"
#include "serial/com.h"
#include "serial/line_report.h"
#include "terminal/dialogue.h"

namespace {

const std::string kQuote = "\"";

bool g_handlerStarted = false;

std::string Dashes() {
    return std::string(69, '-');
}

std::string CallerName() {
    return Door().Caller.RealName.str();
}

// The DOS errors a directory search or program run may leave behind that point at a real
// fault. "File not found" is the ordinary answer of an existence test and is not reported.
bool ReportedDosError(uint16_t d) {
    switch (d) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 8:
        case 10:
        case 11:
            return true;
        default:
            return false;
    }
}

// Column 1 of the window's row 23 cleared; a window of fewer rows is left as it is.
void ClearLocalRow23() {
    if (WindowBottom() - WindowTop() + 1 < 23) return;
    GotoXY(1, 23);
    ClrEol();
}

// The goodbye is the last thing the caller hears: the transmit ring gets the time to send it
// instead of losing its tail to the serial shutdown. Bounded, as a stalled line (CTS held low)
// must not keep the node.
constexpr int kGoodbyeDrainMs = 2000;

// The bound is kept on the clock: a millisecond's sleep takes longer on a busy machine. A
// test's virtual clock (the delay hook) turns it once a millisecond.
void LetGoodbyeDrain() {
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoodbyeDrainMs);
    for (int turn = 0; turn < kGoodbyeDrainMs && std::chrono::steady_clock::now() < giveUp;
         ++turn) {
        if (!ComPort().open || !com_carrier()) return;
        if (ComPort().tx_count.load() == 0) {
            // The last two characters are still in the UART's holding and shift registers:
            // two character times at ten bits a character.
            const unsigned baud = Door().Baud > 0 ? Door().Baud : 300;
            Delay(2 * 10000 / baud + 1);
            return;
        }
        Delay(1);
    }
}

// One step of the handler whose file work may fail. A log or list that cannot be written takes
// the run-time error path, which notes it for the host; here that only ends the step: the
// handler goes on with its next one and the run keeps the code it was ending with. Other ends
// (a lost carrier met while paging) still end the handler, as they always have.
template <class Step>
void Attempt(Step&& step) {
    try {
        step();
    } catch (const HaltRequest& halt) {
        if (!IsRunTimeErrorCode(halt.code)) throw;
    }
}

bool EndsAtOnce(int code) {
    return code == kExitBadParameters || code == kExitConfigMissing || code == kExitLocalConsole;
}

// The error log names the operation and the file that failed; the code itself then ends the
// run like any other, without a report line of its own. A log that fails at every line while
// the run ends is reported once.
std::string g_lastRunTimeReport;

void ReportRunTimeError(int code, std::string_view operation, std::string_view file) {
    std::string text = "RunTime Error [" + IntToText(code) + "] " + std::string(operation) + " " +
                       std::string(file);
    if (text == g_lastRunTimeReport) return;
    g_lastRunTimeReport = text;
    ErrorLogLine(text);
}

// A hang-up or termination signal is the line going dead under the caller: the run ends as a
// lost carrier, so the busy file is removed and the log flushed. Once the handler runs, the
// end is already under way and the signal changes nothing.
void EndRunOnSignal(int) {
    if (!g_handlerStarted) Halt(kExitCarrierLost);
}

// The report line's text; which log it goes to is the exit-code table's to say.
std::string ReportText(int code) {
    const DoorState& door = Door();
    const ConfigRecord& config = door.Config;
    switch (code) {
        case kExitBadParameters:
            return "Invalid Number of Commandline Parameters. Check your VERDEX.BAT file.";
        case kExitConfigMissing:
            return "Error Accessing the " + JoinPath(door.StartDirectory, kConfigFileName) +
                   " file.";
        case kExitStatusFile:
            return "Error Accessing the " + config.BbsPath.str() + "\\STATUS.DAT file.";
        case kExitUserFile:
            return "Error Accessing the USER.LST to search for user #" +
                   (door.Arguments.size() >= 3 ? door.Arguments[2] : std::string());
        case kExitValidateFile:
            return "Error Accessing the VALIDATE.DAT to get the validation information.";
        case kExitTranslationList:
            return "Error Accessing the " + JoinPath(door.StartDirectory, "VRDXFON.LST") +
                   " for translation information.";
        case kExitBadNumber:
            return "User Entered an Illegal Phone# " + door.ConfirmedPhone.str();
        case kExitUserUpdate:
            return "Error Accessing the USER.LST to update " + CallerName();
        case kExitInactivity:
            return IntToText(config.TimeoutMinutes) + " Minute Inactivity Timer Expired on " +
                   CallerName();
        case kExitCarrierLost:
            return CallerName() + " Dropped Carrier on Verdex...";
        case kExitAlreadyValidated:
            return CallerName() + " #" + IntToText(door.UserNumber) + " was already validated...";
        case kExitNoValidationKey:
            return "Validation Key " + kQuote + std::string(1, door.ValidationKey) + kQuote +
                   " was not found in the VALIDATE.DAT file...";
        case kExitDialAttempts:
            return "Dialing Attempts [" + IntToText(config.DialAttempts) +
                   "] expired before reconnection...";
        case kExitUserDeclined:
            return "User answered " + kQuote + "No" + kQuote +
                   " to the (Continue [y/n]?) and returned to the BBS...";
        case kExitSysOpAbort:
            return "SysOp Aborted by pressing the [ESC] key...";
        case kExitShortMessages:
            return "Error Accessing the SHORTMSG.DAT file...";
        case kExitNuisance:
            return door.ConfirmedPhone.str() + " was listed as a " + kQuote + "Nuisance" + kQuote +
                   " Phone Number.";
        case kExitUserAborts:
            return CallerName() + " exceeded total # of " + kQuote + "User Aborts" + kQuote + ".";
        case kExitInvalidPort:
            return "ComPortInit - Invalid Port Number - Error=" + IntToText(door.ComResult);
        case kExitNoHardware:
            return "ComPortInit - No Hardware Detected for Port - Error=" +
                   IntToText(door.ComResult);
        case kExitComError:
            return "ComPortInit - Unexpected/Unknown Error = Error=" + IntToText(door.ComResult);
        case kExitHangupFailed:
            return "Error in Modem Hangup String [" + config.HangupString.str() +
                   "], callback aborted.";
        default:
            return {};
    }
}

}  // namespace

ExitReport ExitReportFor(int code) {
    const ExitCodeInfo* row = FindExitCode(code);
    if (!row || !row->report) return {};
    return {row->report, ReportText(code)};
}

void ExitHandler() {
    g_handlerStarted = true;
    DoorState& door = Door();
    const int code = CurrentExitCode();
    // What fails from here on is said under this code, beside the reason of the end.
    const HostNotesFor notes(code);

    const uint16_t dosError = door.LastDosError;
    const uint16_t ioError = TakePendingIoError();
    if (ReportedDosError(dosError)) {
        Attempt([&] { ErrorLogLine("DosError Occured - ERROR[" + IntToText(dosError) + "]"); });
    }
    if (ioError >= 1 && ioError <= 255) {
        Attempt(
            [&] { ErrorLogLine("RunTime IO/Error Occured - ERROR[" + IntToText(ioError) + "]"); });
    }

    ClearLocalRow23();
    // A plain line break: a paging pause here could wait for a key or meet the time-out again.
    SendCrLf();

    if (door.Config.HangupOnUser & kHangupAlways) door.HangUpAtExit = true;
    ShowCursor();

    LogLineNotices();  // an outage of the line the run ended with belongs before its end
    const ExitReport report = ExitReportFor(code);
    if (report.kind == 'E') Attempt([&] { ErrorLogLine(report.text); });
    if (report.kind == 'L') Attempt([&] { LogLine(report.text); });
    if (code == kExitUserDeclined && door.Config.UserAborts > 0) {
        Attempt([&] { LogLine(AddUserAbort(door.Caller.RealName.str())); });
    }
    if (EndsAtOnce(code)) return;

    if (door.MaintenanceMode) {
        Attempt([] { LogLine(Dashes()); });
        Attempt([] { LogLine(" "); });
    } else {
        Attempt([] { RemoveBusyFile(); });  // only the run that made it: a refused run leaves it
        if (door.HangUpAtExit) {
            Attempt([] { LogLine("Verdex logged user off of the system as instructed"); });
        } else {
            Attempt([&] { LogLine("Returning user to TAG " + door.Status.BbsVersion.str()); });
        }
        Attempt([] { LogLine(Dashes()); });
        Attempt([] { LogLine(" "); });
        if (door.HangUpAtExit) {
            LetGoodbyeDrain();  // what was said before the hang-up still reaches the caller
            com_dtr_off();
        }
        Delay(300);
        SendText("Returning you to " + door.Status.BbsName.str());
        LetGoodbyeDrain();
    }

    Attempt([] { ForceFlushLog(); });
    ClearLocalRow23();
}

void InstallExitHandler() {
    g_handlerStarted = false;
    g_lastRunTimeReport.clear();
    SetRunTimeErrorReporter(ReportRunTimeError);
    UseDoorFileOrigins();
    AddExitProc(ExitHandler);
    CatchTerminationSignals(EndRunOnSignal);
}
