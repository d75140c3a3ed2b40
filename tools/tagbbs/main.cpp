// tagbbs: the stand-in for the board around the door. It makes a demo board's data files,
// shows its records, and starts the door the way the board's batch file does.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/program_info.h"
#include "tagbbs/demo_board.h"
#include "tagbbs/door_run.h"
#include "tagbbs/record_view.h"

#if __has_include("tagbbs/mail_view.h")
#include "tagbbs/mail_view.h"
// Set only when the header is there, so the program also builds without the mail viewer; the mail
// command tests it below.
#define TAGBBS_HAS_MAIL 1
#endif

namespace {

// Kept apart from 2, which the commands return for trouble with the board's files. Both values are
// listed in the help text.
constexpr int kUsageError = 1;

// The exit codes and commands in this text are typed by hand and must follow main. The board
// layout is appended from DemoBoardDescription.
void Help(std::ostream& out) {
    out << R"(Usage: tagbbs COMMAND DIR [ARGUMENTS]
  or:  tagbbs --help | --version

  tagbbs init DIR [--com1 LINE]
        Makes the demo board under DIR. LINE (a serial device or
        rfc2217://HOST:PORT) becomes COM1 of the door directory's VRDXHOST.CFG.
  tagbbs user DIR N
        Shows user record N of USER.LST, decoded (the password only by length).
  tagbbs notices DIR N
        Shows the short messages SHORTMSG.DAT holds for user N.
  tagbbs mail DIR
        Shows the messages of the e-mail area, decoded.
  tagbbs door DIR [--verdex PATH] BAUD MINUTES USER ANSI PORT
        Runs the door in DIR/DOORS/VERDEX with the five parameters the board's
        batch file passes (%1 %2 %3 %6 %7; "/M" for the trashcan maintenance),
        then reports the exit code and its meaning. tagbbs ends with the door's
        code (127 when the door cannot be started). The door program is the
        verdex beside tagbbs unless --verdex names another.

Options:
  --help     show this text and exit
  --version  show the version and exit

Exit status:
    0  done
    1  a bad command line
    2  a board file is missing, unreadable or cannot be written (with the reason)
  127  "door": the door program cannot be started
"door" otherwise ends with the door's own code.

)" << DemoBoardDescription();
}

// Writes to standard error and returns the exit code, so main can leave with a single return.
int Usage(const std::string& why) {
    std::cerr << "tagbbs: " << why << "\n(tagbbs --help shows the commands)\n";
    return kUsageError;
}

// Accepts 0..32767 and leaves value untouched on failure. The length limit of six characters keeps
// strtol far from overflow.
bool ParseNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // end must have reached the closing NUL, so "12x" is refused instead of being read as 12.
    if (*end != '\0' || v < 0 || v > 32767) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("no command");
    const std::string& command = args[0];
    // Handled before the directory check below, since help and version need no DIR.
    if (command == "--help" || command == "-h" || command == "help") {
        Help(std::cout);
        return 0;
    }
    if (command == "--version") {
        std::cout << VersionText("tagbbs");
        return 0;
    }
    // The commands below all use DIR. A lone unknown word therefore gets this message, not the one
    // about an unknown command.
    if (args.size() < 2) return Usage("no board directory");
    const std::string& dir = args[1];

    if (command == "init") {
        std::string com1;
        // Exactly two or four arguments are accepted. With two, com1 stays empty and InitDemoBoard
        // writes the COM1 line as a comment.
        if (args.size() == 4 && args[2] == "--com1")
            com1 = args[3];
        else if (args.size() != 2)
            return Usage("init takes DIR and optionally --com1 LINE");
        std::string error;
        if (!InitDemoBoard(dir, com1, error)) {
            std::cerr << "tagbbs: " << error << "\n";
            return 2;
        }
        std::cout << "Demo board made in " << dir << "\n";
        return 0;
    }
    if (command == "user" || command == "notices") {
        int number = 0;
        // The count is tested first, so args[2] is read only when it exists.
        if (args.size() != 3 || !ParseNumber(args[2], number))
            return Usage(command + " takes DIR and a user number 0..32767");
        return command == "user" ? ShowUser(dir, number) : ShowNotices(dir, number);
    }
    if (command == "mail") {
        if (args.size() != 2) return Usage("mail takes DIR");
#ifdef TAGBBS_HAS_MAIL
        return ShowMailArea(dir);
#else
        std::cerr << "tagbbs: this build has no mail viewer\n";
        return 2;
#endif
    }
    if (command == "door") {
        std::string program;
        // Index of the first argument meant for the door: 2 after "door DIR", or 4 when --verdex
        // and its path come in between.
        std::size_t first = 2;
        if (args.size() >= 4 && args[2] == "--verdex") {
            program = args[3];
            first = 4;
        }
        // The number of arguments is not checked, because the maintenance run passes only "/M"
        // where a normal call passes five.
        std::vector<std::string> doorArgs(args.begin() + static_cast<long>(first), args.end());
        return RunDoorForBoard(dir, DoorProgram(program), doorArgs);
    }
    return Usage("unknown command " + command);
}
