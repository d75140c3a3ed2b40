// verdex: the callback verification door, started by the board's batch file for a caller, or
// with "/M" for the trashcan maintenance.
#include <string>
#include <vector>

#include "common/program_info.h"
#include "door/help_text.h"
#include "door/startup.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/paths.h"
#include "platform/pc/console.h"

namespace {

// The program's own full path, as DOS hands it to a program: a relative path is taken from
// the current directory, a bare name from the search path, and "." and ".." steps are removed.
std::string FullProgramPath(const std::string& invoked) {
    std::string path = invoked;
    if (path.find('/') == std::string::npos) {
        const std::string found = SearchPath(path);
        if (!found.empty()) path = found;
    }
    if (path.empty() || path[0] != '/') path = JoinPath(CurrentDirectory(), path);

    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    return full.empty() ? "/" : full;
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer before the door touches its directory or its screen.
    if (AnswerStandardOption(argc, argv, "verdex", DoorHelpText())) return 0;
    CaptureStartDirectory();
    AttachLocalScreen();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string programPath = FullProgramPath(argc > 0 ? argv[0] : "verdex");
    const int code = RunProgram([&] { RunDoor(args, programPath); });
    // The host's reason for an end goes below the last screen, once the terminal is back.
    DetachLocalScreen();
    WriteHostDiagnostic("verdex", code);
    return code;
}
