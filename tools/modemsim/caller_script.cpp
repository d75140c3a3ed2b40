// Reading caller scripts.
#include "modemsim/caller_script.h"

#include <charconv>
#include <filesystem>
#include <limits>

#include "modemsim/script_text.h"

namespace modemsim {

// Turns a caller script into a list of steps and holds the help text that describes the format.
// LoadCallerScript reads the file, takes the script's name and directory from its path and hands
// the text to ParseCallerScript, which splits each line into words and adds at most one ScriptStep
// for it. Nothing is carried out here: a step only records what to do, with its own time-out or
// delay. Parsing ends at the first bad line, and the error names the script and that line.
const char* const kCallerScriptHelp =
    R"(Caller script (one step a line; blank lines and lines starting with # are ignored):
  expect TEXT [SECONDS]  wait until the door has sent TEXT; the script fails when it has not
                         come within SECONDS (default: the last timeout step, else 30)
  send TEXT              type TEXT to the door
  sendhex HH HH ...      send raw bytes, given in hex
  pause MS               wait MS milliseconds
  timeout SECONDS        time-out of the expect steps that follow
  hangup                 the caller hangs up: carrier off, the door hears NO CARRIER
  disconnect             close the door's connection, as a line that vanishes; the call
                         goes on without it
  cts on|off             raise or lower CTS towards the door
  dir PATH               working directory of the run steps that follow (received files
                         land there), relative to the script; created when missing.
                         Without it programs run in modemsim's current directory
  run PROGRAM [ARGS...]  run PROGRAM (found on PATH, no shell) with the call as its standard
                         input and output, e.g. "run rz -b" to receive a Zmodem download;
                         the script fails when it exits non-zero. Its standard error
                         is modemsim's
  log TEXT               write TEXT to the log
  later MS STEP          do STEP (hangup, disconnect, cts on|off or log TEXT) MS
                         milliseconds from now, while the steps after it go on (a
                         program run among them). CTS on says how many bytes the door
                         sent while CTS was off
  TEXT is a word or a double-quoted text with the escapes \r \n \t \e \0 \\ \" \xHH.
  An expect looks at what the door sent since the previous match. When a step fails the
  caller hangs up; when the script ends the caller stays on line, silent, until the call
  ends.
)";

namespace {

// The whole word must be a number: "12x" fails because reading stops at the x, and an empty word,
// "+5" or a number too big for int fails as well. "-1" is read but then refused. value may have
// been changed even when the result is false.
bool ToInt(const std::string& word, int& value) {
    const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
    return r.ec == std::errc() && r.ptr == word.data() + word.size() && value >= 0;
}

}  // namespace

// The longest time-out in seconds whose milliseconds still fit an int.
constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;

// Clears only the steps, so script.name must be set beforehand for the error text. After a
// failure, the steps of the lines before the bad one are still in script.steps.
bool ParseCallerScript(std::string_view text, CallerScript& script, std::string& error) {
    script.steps.clear();
    // Copied into each expect step as it is parsed, so a timeout line affects only the expects
    // below it.
    int timeoutMs = 30000;
    int lineNo = 0;
    for (const std::string& line : TextLines(text)) {
        ++lineNo;
        std::vector<std::string> w;
        std::string why;
        // Returns false every time, so a check can set the error and leave the parser in one
        // statement.
        auto bad = [&](const std::string& reason) {
            error = script.name + " line " + std::to_string(lineNo) + ": " + reason;
            return false;
        };
        if (!SplitWords(line, w, why)) return bad(why);
        // The test for no words has to come first, as w[0] does not exist on a blank line.
        if (w.empty() || w[0][0] == '#') continue;
        ScriptStep step;
        step.line = lineNo;
        const std::string& verb = w[0];
        const size_t n = w.size();
        int value = 0;
        if (verb == "expect") {
            if (n < 2 || n > 3) return bad("expect TEXT [SECONDS]");
            if (w[1].empty()) return bad("expect needs a text");
            step.kind = StepKind::Expect;
            step.text = w[1];
            step.ms = timeoutMs;
            if (n == 3) {
                // The upper limit keeps the product below within int: 2147483 seconds give
                // 2147483000 ms, which fits, while 2147484 would overflow.
                if (!ToInt(w[2], value) || value > kMaxSeconds) return bad("bad time-out " + w[2]);
                step.ms = value * 1000;
            }
        } else if (verb == "send") {
            if (n != 2) return bad("send TEXT (quote a text with blanks)");
            step.kind = StepKind::Send;
            step.text = w[1];
        } else if (verb == "sendhex") {
            if (n < 2) return bad("sendhex HH ...");
            step.kind = StepKind::Send;
            for (size_t i = 1; i < n; ++i) {
                unsigned byte = 0;
                // Base 16 in from_chars accepts no 0x prefix, so "0x1b" stops at the x and is
                // refused. "1B" gives 27; "0D0A" is read as one number, 3338, and fails the limit
                // of 255.
                const auto r = std::from_chars(w[i].data(), w[i].data() + w[i].size(), byte, 16);
                if (r.ec != std::errc() || r.ptr != w[i].data() + w[i].size() || byte > 255)
                    return bad("bad hex byte " + w[i]);
                // The bytes gather in one Send step, the same kind that send makes, and a zero
                // byte is kept like the others.
                step.text += char(byte);
            }
        } else if (verb == "pause") {
            if (n != 2 || !ToInt(w[1], value)) return bad("pause MS");
            step.kind = StepKind::Pause;
            step.ms = value;
        } else if (verb == "timeout") {
            if (n != 2 || !ToInt(w[1], value) || value > kMaxSeconds) return bad("timeout SECONDS");
            // Changes only the parser's state; the continue skips the push_back at the end of the
            // loop, so no step results.
            timeoutMs = value * 1000;
            continue;
        } else if (verb == "hangup") {
            if (n != 1) return bad("hangup takes nothing");
            step.kind = StepKind::Hangup;
        } else if (verb == "disconnect") {
            if (n != 1) return bad("disconnect takes nothing");
            step.kind = StepKind::Disconnect;
        } else if (verb == "cts") {
            if (n != 2 || (w[1] != "on" && w[1] != "off")) return bad("cts on|off");
            step.kind = StepKind::Cts;
            step.on = w[1] == "on";
        } else if (verb == "dir") {
            if (n != 2) return bad("dir PATH");
            step.kind = StepKind::Dir;
            step.text = w[1];
        } else if (verb == "run") {
            if (n < 2) return bad("run PROGRAM [ARGS...]");
            step.kind = StepKind::Run;
            // The program comes first in args, its arguments after it.
            step.args.assign(w.begin() + 1, w.end());
        } else if (verb == "later") {
            // Only the least number of words is checked here; the branches below check the exact
            // count for their own step.
            if (n < 3 || !ToInt(w[1], value)) return bad("later MS STEP");
            step.kind = StepKind::Later;
            step.ms = value;
            const std::string& then = w[2];
            // The scheduled step shares the fields of the outer one: "later 500 cts off" becomes
            // kind Later, ms 500, then Cts, on false. Extra words, as in "later 500 hangup now",
            // end in the error below.
            if (then == "hangup" && n == 3) {
                step.then = StepKind::Hangup;
            } else if (then == "disconnect" && n == 3) {
                step.then = StepKind::Disconnect;
            } else if (then == "cts" && n == 4 && (w[3] == "on" || w[3] == "off")) {
                step.then = StepKind::Cts;
                step.on = w[3] == "on";
            } else if (then == "log" && n == 4) {
                step.then = StepKind::Log;
                step.text = w[3];
            } else {
                return bad("later MS hangup|disconnect|cts on|off|log TEXT");
            }
        } else if (verb == "log") {
            if (n != 2) return bad("log TEXT");
            step.kind = StepKind::Log;
            step.text = w[1];
        } else {
            return bad("unknown step " + verb);
        }
        script.steps.push_back(std::move(step));
    }
    return true;
}

// When the file cannot be read, script is left as it was. Name and directory are filled in before
// parsing, because the parser's errors begin with the name.
bool LoadCallerScript(const std::string& path, CallerScript& script, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    const std::filesystem::path p(path);
    script.name = p.filename().string();
    // "calls/a.txt" gives "calls"; a bare "a.txt" has no parent path and gives "." instead of an
    // empty string.
    script.dir = p.has_parent_path() ? p.parent_path().string() : ".";
    return ParseCallerScript(text, script, error);
}

}  // namespace modemsim
