// Starting the door as the board does. The board stand-in is a tool beside the system, so
// it starts the program with the host's own process calls.
#include "tagbbs/door_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "run/exit_codes.h"
#include "tagbbs/demo_board.h"

// 127 is this program's own: the door never got to run.
std::string_view ExitCodeMeaning(int code) {
    if (code == 127) return "the door could not be started";
    const ExitCodeInfo* row = FindExitCode(code);
    return row ? row->meaning : "not a code of the door";
}

std::string DoorProgram(const std::string& override) {
    if (!override.empty()) return override;
    std::error_code ec;
    // On Linux this link names the running executable, so the door is looked for beside tagbbs
    // whatever the current directory is.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "verdex";
    return (self.parent_path() / "verdex").string();
}

int RunDoorForBoard(const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args) {
    std::filesystem::path doorDir = std::filesystem::absolute(dir) / kBoardDoorDir;
    // Text still buffered here would otherwise appear after the door's own output, because the
    // child writes to the same standard output.
    std::cout.flush();
    pid_t child = fork();
    if (child < 0) {
        std::cerr << "tagbbs: cannot start " << program << "\n";
        return 127;
    }
    if (child == 0) {
        // Only the child changes directory, so the working directory of tagbbs stays as it was.
        if (chdir(doorDir.c_str()) != 0) {
            std::cerr << "tagbbs: no door directory " << doorDir.string() << "\n";
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv returns only when it fails, so reaching the next line means the door never
        // started.
        execv(program.c_str(), argv.data());
        std::cerr << "tagbbs: cannot start " << program << "\n";
        // _exit skips the exit handlers and stream buffers copied from the parent, which must run
        // and flush only there.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the door still runs, so EINTR waits again and other
    // errors give up.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::cerr << "tagbbs: lost the door process\n";
            return 127;
        }
    }
    // A door ended by signal 9 gives 128 + 9 = 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::cout << "\nverdex ended with exit code " << code << ": "
              << (WIFEXITED(status) ? ExitCodeMeaning(code) : "ended by a signal") << "\n";
    return code;
}
