// Ending a run: Halt unwinds to RunProgram, which runs the exit procedures last registered
// first. An exit procedure that ends the run again only abandons itself; the ones below it
// still run, so the serial shutdown always gets its turn after the door's exit handler.
#include "platform/dos/exit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_diagnostic.h"

namespace {

std::vector<std::function<void()>>& ExitProcs() {
    static std::vector<std::function<void()>> procs;
    return procs;
}

int g_exitCode = 0;
int g_depth = 0;  // RunProgram bodies and exit-procedure runs in progress
RunTimeErrorReporter g_reporter = nullptr;
bool g_reporting = false;

void RunExitProcs() {
    auto& procs = ExitProcs();
    while (!procs.empty()) {
        std::function<void()> proc = std::move(procs.back());
        procs.pop_back();
        try {
            proc();
        } catch (const HaltRequest& halt) {
            g_exitCode = halt.code;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "exit procedure failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "exit procedure failed\n");
        }
    }
}

}  // namespace

void Halt(int code) {
    if (g_depth > 0) throw HaltRequest{code};
    // Nobody is there to unwind to: end the process the same way RunProgram would.
    g_exitCode = code;
    ++g_depth;
    RunExitProcs();
    --g_depth;
    std::fflush(nullptr);
    std::exit(g_exitCode);
}

void AddExitProc(std::function<void()> proc) {
    ExitProcs().push_back(std::move(proc));
}

int RunProgram(const std::function<void()>& body) {
    ++g_depth;
    g_exitCode = 0;
    try {
        body();
    } catch (const HaltRequest& halt) {
        g_exitCode = halt.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error: %s\n", e.what());
        g_exitCode = kInternalError;
    } catch (...) {
        std::fprintf(stderr, "internal error\n");
        g_exitCode = kInternalError;
    }
    RunExitProcs();
    --g_depth;
    return g_exitCode;
}

int CurrentExitCode() {
    return g_exitCode;
}

bool InsideRunProgram() {
    return g_depth > 0;
}

void SetRunTimeErrorReporter(RunTimeErrorReporter reporter) {
    g_reporter = reporter;
}

void RunTimeError(int code, std::string_view operation, std::string_view file) {
    // The system's reason is taken before the reporter's own file work can replace it.
    const std::string reason = LastSystemErrorText();
    NoteHostFailure(code, HostPathOf(file),
                    std::string(operation) + (reason.empty() ? " failed" : ": " + reason),
                    FileOrigin(file));
    // A reporter that fails while reporting (its own log cannot be written) must not loop, and
    // must not make the run end for its own failure instead of this one.
    if (g_reporter && !g_reporting) {
        g_reporting = true;
        HostNotesFor notes(code);
        try {
            g_reporter(code, operation, file);
        } catch (const HaltRequest& halt) {
            if (!IsRunTimeErrorCode(halt.code)) {
                g_reporting = false;
                throw;
            }
        } catch (...) {
            g_reporting = false;
            throw;
        }
        g_reporting = false;
    }
    Halt(code);
}

void HaltOnFile(int code, std::string_view name, std::string origin) {
    NoteFileFailure(code, name, std::move(origin));
    Halt(code);
}
