// The rules download: the caller picks a protocol, an external transfer program sends the
// rules file over the caller's line, and the outcome goes to the log. Nothing here ends the
// run except a caller who declines the offer, or the line ending under the transfer (carrier,
// line gone, time, a signal); the validation is already written by then.
#include "bbsdata/rules_download.h"

#include <string>
#include <vector>

#include "common/file_queries.h"
#include "common/text.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/pc/child_on_line.h"
#include "platform/pc/keyboard.h"
#include "run/activity_log.h"
#include "run/door_state.h"
#include "run/exit_codes.h"
#include "serial/com.h"
#include "terminal/dialogue.h"
#include "terminal/timers.h"

namespace {

constexpr std::string_view kBbsSideError =
    "An error occured on the BBS side... Transfer Aborted...";

struct ProtocolChoice {
    char key;
    std::string_view menuLine;
    std::string_view commandText;
};
constexpr ProtocolChoice kChoices[] = {
    {'Z', "[Z]modem", " sz -m "},
    {'Y', "[Y]modem", " sb -y "},
    {'X', "[X]modem", " sx "},
    {'A', "[A]bort and go back to the BBS", ""},
};

void SendLine(std::string_view text) {
    SendText(text);
    NewLine();
}

// The command text split at blanks, as a program's argument vector.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// A transfer cut off by the line ends the run as that event would anywhere else: a dropped
// carrier, a line that is gone or a signal as a lost carrier, the caller's time as time up.
void EndRunIfLineEnded(std::string_view program) {
    const ChildLineEnd end = LastChildEnd();
    if (end == ChildLineEnd::Exited) return;
    const std::string name(program);
    switch (end) {
        case ChildLineEnd::CarrierLost:
            LogLine(name + " stopped: the carrier was lost during the transfer");
            break;
        case ChildLineEnd::LineGone:
            LogLine(name + " stopped: the line went away during the transfer");
            break;
        case ChildLineEnd::TimeUp:
            LogLine(name + " stopped: the caller's time ran out during the transfer");
            Halt(kExitInactivity);
        case ChildLineEnd::Signalled:
            LogLine(name + " stopped: the door was told to end");
            PollTerminationSignal();  // ends the run through the exit handler
            break;
        case ChildLineEnd::Exited:
            break;
    }
    Halt(kExitCarrierLost);
}

}  // namespace

char ChooseKey(std::string_view prompt, std::string_view allowed) {
    SendText(prompt);
    char key = 0;
    for (;;) {
        const uint8_t c = ReadInput();
        // A local extended key is 0 and then its scan code, which must not pass for a letter
        // (F7's is "A"). The scan code is already queued behind the 0; a 0 from the caller
        // has nothing behind it, and his next key must not be swallowed.
        if (c == 0) {
            if (KeyPressed()) ReadKey();
            continue;
        }
        const char up = UpperCase(static_cast<char>(c));
        if (up != 0 && allowed.find(up) != std::string_view::npos) {
            key = up;
            break;
        }
    }
    SendChar(static_cast<uint8_t>(key));
    NewLine();
    return key;
}

int RunProtocol(std::string_view program, std::string_view commandText, std::string_view rulesFile,
                std::string_view bbsPath) {
    if (!FileExists(rulesFile)) return kRulesNotFound;
    const std::string found = FindProgram(program, bbsPath);
    if (found.empty()) return kProgramNotFound;

    // The file goes last and whole: a host path may hold blanks, and the program must find
    // the file the door found, whatever case or DOS spelling the setting uses.
    std::vector<std::string> args = Words(commandText);
    args.push_back(ResolvePath(rulesFile));
    // A program ended by a signal answers non-zero as well: the transfer did not finish.
    // The transfer ends with the caller's time, like everything else he does.
    const int64_t timeUpAtMs = NowMilliseconds() + int64_t{TimeLeftSeconds()} * 1000;
    const int status = RunChildOnLine(found, args, timeUpAtMs);
    EndRunIfLineEnded(program);
    if (status != 0 && !LastChildStarted()) return kProgramNotStarted;
    return status == 0 ? kTransferDone : kProgramFailed;
}

void DownloadRules(bool forced) {
    DoorState& door = Door();
    NewLine();
    if (forced) {
        SendText("You MUST download the BBS rules now!");
    } else if (AskYesNo("Would you like to download the BBS rules now? ") == 'N') {
        LogLine("User has chosen to NOT download the BBS Rules...");
        Halt(kExitNormal);
    } else {
        LogLine("User has chosen to download the BBS Rules.");
    }

    NewLine();
    SendLine("Please choose one of the following protocols:");
    for (const ProtocolChoice& choice : kChoices) SendLine(choice.menuLine);
    const char key = ChooseKey("Choices:", "AXYZ");
    if (key == 'A') {
        LogLine("User Aborted... No Rules were transfered...");
        return;
    }
    std::string_view protocolText;
    for (const ProtocolChoice& choice : kChoices)
        if (choice.key == key) protocolText = choice.commandText;

    const std::string program = (door.Config.Protocol & 0x01) ? "GSZ" : "DSZ";
    const std::string rulesFile = door.Config.RulesFile.str();
    const std::string commandText =
        " port " + IntToText(door.ComPortNumber) + std::string(protocolText);
    switch (RunProtocol(program, commandText, rulesFile, door.Config.BbsPath.str())) {
        case kTransferDone:
            LogLine(rulesFile + " successfully downloaded...");
            SendLine("BBS Rules Successfully Transfered...");
            break;
        case kRulesNotFound:
            LogLine(rulesFile + " not found. Transfer Aborted...");
            SendLine(kBbsSideError);
            break;
        case kProgramNotFound:
            LogLine(program + " Not found in your DOS Path...");
            SendLine(kBbsSideError);
            break;
        case kProgramNotStarted:
            LogLine("DOS error executing " + program);
            break;
        default:
            LogLine(program + " executed but returned an error other than 0 (Zero)");
            break;
    }
}
