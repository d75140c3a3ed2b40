// Starting the door as the board does. The board stand-in is a tool beside the system, so
// it starts the program with the host's own process calls.
#include "tagbbs/door_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "tagbbs/demo_board.h"

std::string_view ExitCodeMeaning(int code) {
    switch (code) {
        case 0:
            return "normal end (or another node busy, pre-validated, rules declined)";
        case 1:
            return "not exactly five command-line parameters";
        case 2:
            return "VRDX100.DAT missing or cannot be opened";
        case 3:
            return "STATUS.DAT missing or unreadable";
        case 4:
            return "USER.LST cannot be opened, positioned or read";
        case 5:
            return "VALIDATE.DAT cannot be opened";
        case 6:
            return "VRDXFON.LST cannot be opened";
        case 7:
            return "the confirmed number is on the bad-number list";
        case 8:
            return "the called-back caller failed the password";
        case 9:
            return "USER.LST cannot be opened to update the caller";
        case 11:
            return "inactivity timer expired or time used up";
        case 12:
            return "carrier lost";
        case 13:
            return "caller already validated";
        case 14:
            return "no VALIDATE.DAT record for the chosen key";
        case 16:
            return "dial attempts used up without a reconnection";
        case 17:
            return "caller declined to continue";
        case 18:
            return "SysOp aborted the dialing";
        case 19:
            return "SHORTMSG.DAT cannot be accessed";
        case 20:
            return "the number is a nuisance number";
        case 21:
            return "caller reached the user-abort limit";
        case 22:
            return "invalid COM port number";
        case 23:
            return "no UART at the COM port";
        case 24:
            return "the COM port could not be opened";
        case 25:
            return "local console: baud or port parameter 0";
        case 26:
            return "the modem did not hang up";
        case 100:
            return "run-time error: read failed";
        case 101:
            return "run-time error: write failed";
        case 102:
            return "run-time error: open failed";
        case 103:
            return "run-time error: seek failed";
        case 104:
            return "run-time error: close failed";
        case 105:
            return "run-time error: rename failed";
        case 106:
            return "run-time error: delete failed";
        case 107:
            return "run-time error: create failed";
        case 127:
            return "the door could not be started";
        default:
            return "not a code of the door";
    }
}

std::string DoorProgram(const std::string& override) {
    if (!override.empty()) return override;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "verdex";
    return (self.parent_path() / "verdex").string();
}

int RunDoorForBoard(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args) {
    std::filesystem::path doorDir = std::filesystem::absolute(dir) / kBoardDoorDir;
    std::cout.flush();
    pid_t child = fork();
    if (child < 0) {
        std::cerr << "tagbbs: cannot start " << program << "\n";
        return 127;
    }
    if (child == 0) {
        if (chdir(doorDir.c_str()) != 0) {
            std::cerr << "tagbbs: no door directory " << doorDir.string() << "\n";
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        std::cerr << "tagbbs: cannot start " << program << "\n";
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::cerr << "tagbbs: lost the door process\n";
            return 127;
        }
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::cout << "\nverdex ended with exit code " << code << ": "
              << (WIFEXITED(status) ? ExitCodeMeaning(code) : "ended by a signal") << "\n";
    return code;
}
