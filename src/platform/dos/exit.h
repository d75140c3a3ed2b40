// Ending a run. A program ends in one place only: every end, the normal one included, is a
// request that unwinds to RunProgram, which then runs the registered exit procedures, last
// registered first, and hands the final code back to main. Tests call RunProgram to run code
// that ends the run without ending the test process.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Run-time error codes: a file operation whose result its caller does not examine ends the
// run with one of these. They lie above every ExitCode of the door (0..26).
constexpr int kIoReadError = 100;
constexpr int kIoWriteError = 101;
constexpr int kIoOpenError = 102;
constexpr int kIoSeekError = 103;
constexpr int kIoCloseError = 104;
constexpr int kIoRenameError = 105;
constexpr int kIoDeleteError = 106;
constexpr int kIoCreateError = 107;
constexpr int kInternalError = 255;  // an unexpected exception reached RunProgram

// True for the codes of the run-time error path (a file operation that failed).
constexpr bool IsRunTimeErrorCode(int code) {
    return code >= kIoReadError && code <= kIoCreateError;
}

// The exception Halt throws; only RunProgram catches it.
struct HaltRequest {
    int code;
};

// Ends the run with code: unwinds to RunProgram (outside RunProgram: runs the exit
// procedures and exits the process).
[[noreturn]] void Halt(int code);

// Registers an exit procedure; procedures run once each, last registered first.
void AddExitProc(std::function<void()> proc);

// Runs body, then every exit procedure (LIFO). A Halt inside an exit procedure abandons that
// procedure, takes the new code and goes on with the next one. Returns the final exit code.
int RunProgram(const std::function<void()>& body);

// The code the run is ending with (0 while the body still runs normally).
int CurrentExitCode();

// True while RunProgram is running its body or its exit procedures.
bool InsideRunProgram();

using RunTimeErrorReporter = void (*)(int code, std::string_view operation, std::string_view file);

// Sets the reporter RunTimeError calls first (the door's error log); nullptr for none.
void SetRunTimeErrorReporter(RunTimeErrorReporter reporter);

// The run-time error path: reports the failed operation on the file, then Halt(code). A report
// that fails itself (its log cannot be written) is noted for the host beside the failure and
// does not change the code.
[[noreturn]] void RunTimeError(int code, std::string_view operation, std::string_view file);

// Notes a file failure and ends the run with code.
[[noreturn]] void HaltOnFile(int code, std::string_view name, std::string origin);
