// A scripted caller: the steps a simulated person at the far end of a call goes through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

enum class StepKind { Expect, Send, Pause, Hangup, Disconnect, Cts, Dir, Run, Log, Later };

struct ScriptStep {
    StepKind kind = StepKind::Log;
    std::string text;               // Expect: the text awaited; Send: the bytes; Dir, Log
    std::vector<std::string> args;  // Run: program and arguments
    int ms = 0;                     // Expect: time-out; Pause: length; Later: the delay
    StepKind then = StepKind::Log;  // Later: the step it schedules (Hangup, Disconnect, Cts, Log)
    bool on = true;                 // Cts
    int line = 0;                   // line in the script file, for the log
};

struct CallerScript {
    std::string name;  // the file name, for the log
    std::string dir;   // the directory the script lies in; relative paths start there
    std::vector<ScriptStep> steps;
};

// The script file format, as --help shows it.
extern const char* const kCallerScriptHelp;

// Parses a script. False with error naming the line at the first fault.
bool ParseCallerScript(std::string_view text, CallerScript& script, std::string& error);
// Reads and parses the script file at path.
bool LoadCallerScript(const std::string& path, CallerScript& script, std::string& error);

}  // namespace modemsim
