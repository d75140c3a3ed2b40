// What a run tells the host's administrator when it ends for a reason of the machine: a file
// or directory that is not there or cannot be opened, a line that cannot be opened, an I/O
// error. The screens and logs keep the board's own words; this is one line on standard error,
// written after the local screen is released, that names the path, device or address, the
// system's reason and where the setting came from, so the fix is plain on a Linux host.
#pragma once

#include <string>
#include <string_view>

// The host path of a DOS or native name as the messages show it: resolved, and a relative
// one taken from the current directory.
std::string HostPathOf(std::string_view name);

// Notes that the run ends with code because of subject (a path, or a port and its device):
// reason is the system's text, origin says where the setting came from ("BbsPath in
// VRDX100.DAT", "VRDXHOST.CFG line 3", "default"; empty when nothing set it). A later note
// replaces an earlier one.
void NoteHostFailure(int code, std::string subject, std::string reason, std::string origin);
// The same for a file the system names in DOS or native form: the subject is its host path,
// the reason the last system error.
void NoteFileFailure(int code, std::string_view name, std::string origin);
// A further line of advice printed under the note (a first run: which program makes the file).
void AddHostHint(std::string hint);

// While a run is ending with code (its exit procedures, the report of a run-time error), every
// failure noted counts for that code and goes in a line of its own under the note the run ends
// for, instead of replacing it: the reason of the end stays first, and what failed while the
// run cleaned up is said too.
class HostNotesFor {
public:
    explicit HostNotesFor(int code);
    ~HostNotesFor();
    HostNotesFor(const HostNotesFor&) = delete;
    HostNotesFor& operator=(const HostNotesFor&) = delete;

private:
    int outer_;
};

// Says which setting named a file, for the note of a run-time error ("LogFile in
// VRDX100.DAT"); a program that knows its settings installs one. Empty when unknown.
using FileOriginNamer = std::string (*)(std::string_view file);
void SetFileOriginNamer(FileOriginNamer namer);
std::string FileOrigin(std::string_view file);

// A warning for the host's administrator that does not end the run (a COM port left on its
// default device, a configuration file too short): "PROGRAM: text" on standard error at
// once, or, while warnings are held (the local screen is drawn on the terminal), with the
// diagnostic once the screen is released.
void HostWarning(const std::string& text);
// Holds the warnings back while hold is set (the local screen sets it while it draws).
void HoldHostWarnings(bool hold);

// The lines for a run of program that ended with code, each ending in a line feed: empty
// unless the last note was made for that code.
std::string HostDiagnosticText(std::string_view program, int code);
// Holds a warning for the host's administrator (a directory others may write, say), written
// once to standard error with the diagnostic when the local screen has been given back.
void AddHostWarning(std::string text);
// Writes the warnings, then HostDiagnosticText, to standard error and forgets them.
void WriteHostDiagnostic(std::string_view program, int code);
