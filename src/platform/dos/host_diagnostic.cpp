// The host diagnostic: one pending note, made where a run decides to end for a reason of the
// machine and printed by the program's main once the local screen is given back. A note is
// only printed for the code it was made for, so an error the run went on from says nothing.
#include "platform/dos/host_diagnostic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/paths.h"

namespace {

struct HostFailure {
    int code = 0;
    std::string subject;
    std::string reason;
    std::string origin;
    std::vector<std::string> hints;
};

std::optional<HostFailure> g_failure;
bool g_holdWarnings = false;
std::vector<std::string> g_heldWarnings;  // made while the local screen was drawn
std::vector<std::string> g_warnings;
FileOriginNamer g_originNamer = nullptr;
int g_endingCode = -1;  // the code notes count for while a run is ending; -1 when none

std::string NoteLine(const HostFailure& f) {
    std::string line = f.subject;
    if (!f.reason.empty()) line += ": " + f.reason;
    if (!f.origin.empty()) line += " (" + f.origin + ")";
    return line;
}

}  // namespace

std::string HostPathOf(std::string_view name) {
    const std::string path = ResolvePath(name);
    return !path.empty() && path.front() == '/' ? path : JoinPath(CurrentDirectory(), path);
}

void NoteHostFailure(int code, std::string subject, std::string reason, std::string origin) {
    HostFailure note{code, std::move(subject), std::move(reason), std::move(origin), {}};
    if (g_endingCode >= 0) {
        note.code = g_endingCode;
        if (g_failure && g_failure->code == g_endingCode) {
            // A log that fails at every line is said once.
            std::string line = NoteLine(note);
            auto& lines = g_failure->hints;
            if (line != NoteLine(*g_failure) &&
                std::find(lines.begin(), lines.end(), line) == lines.end())
                lines.push_back(std::move(line));
            return;
        }
    }
    g_failure = std::move(note);
}

HostNotesFor::HostNotesFor(int code) : outer_(g_endingCode) {
    // An inner end (a report made while the handler runs) keeps counting for the outer code.
    if (g_endingCode < 0) g_endingCode = code;
}

HostNotesFor::~HostNotesFor() {
    g_endingCode = outer_;
}

void NoteFileFailure(int code, std::string_view name, std::string origin) {
    std::string reason = LastSystemErrorText();
    if (reason.empty()) reason = "cannot be opened";
    NoteHostFailure(code, HostPathOf(name), std::move(reason), std::move(origin));
}

void SetFileOriginNamer(FileOriginNamer namer) {
    g_originNamer = namer;
}

std::string FileOrigin(std::string_view file) {
    return g_originNamer ? g_originNamer(file) : std::string();
}

void HostWarning(const std::string& text) {
    const std::string line = std::string(program_invocation_short_name) + ": " + text + "\n";
    if (g_holdWarnings) {
        g_heldWarnings.push_back(line);
        return;
    }
    std::fflush(stdout);  // a headless run's transcript so far comes first
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void HoldHostWarnings(bool hold) {
    g_holdWarnings = hold;
}

void AddHostHint(std::string hint) {
    if (g_failure) g_failure->hints.push_back(std::move(hint));
}

std::string HostDiagnosticText(std::string_view program, int code) {
    if (!g_failure || g_failure->code != code) return {};
    const std::string prefix = std::string(program) + ": ";
    std::string text = prefix + NoteLine(*g_failure) + "\n";
    for (const std::string& hint : g_failure->hints) text += prefix + hint + "\n";
    return text;
}

void AddHostWarning(std::string text) {
    g_warnings.push_back(std::move(text));
}

void WriteHostDiagnostic(std::string_view program, int code) {
    std::string text;
    for (const std::string& warning : g_heldWarnings) text += warning;
    g_heldWarnings.clear();
    for (const std::string& warning : g_warnings)
        text += std::string(program) + ": warning: " + warning + "\n";
    text += HostDiagnosticText(program, code);
    if (!text.empty()) {
        std::fflush(stdout);  // a headless run's transcript comes first
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    g_failure.reset();
    g_warnings.clear();
}

// A test hook (platform/testing/hooks.h).
void ClearHostDiagnostic() {
    g_failure.reset();
    g_warnings.clear();
}
