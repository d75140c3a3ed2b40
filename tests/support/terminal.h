// A real terminal for a test: a tmux server of its own (its own socket, no user settings) with
// one window of a given size running a shell command in a directory. When the command ends,
// the window's shell writes its exit status to a file and stays, so the window keeps showing
// what the program left. The screen is read back with capture-pane.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace support {

inline bool HaveTmux() {
    return RunProgramToEnd({"tmux", "-V"}, "/").exitCode == 0;
}

struct TerminalOptions {
    int columns = 80;
    int rows = 25;
    std::string term = "tmux-256color";  // TERM inside the window
};

class Terminal {
public:
    // command is a shell command line, run with sh in dir.
    Terminal(const std::filesystem::path& dir, const std::string& command,
             const TerminalOptions& options = {})
        : work_("verdex-tmux"), socket_((work_.Path() / "socket").string()) {
        const std::string line = "cd '" + dir.string() +
                                 "' || exit 1; export TERM=" + options.term + "; " + command +
                                 "; echo $? > '" + CodeFile().string() + "'; exec sleep 600";
        started_ = Tmux({"new-session", "-d", "-x", std::to_string(options.columns), "-y",
                         std::to_string(options.rows), line}) == 0;
    }
    ~Terminal() { Tmux({"kill-server"}); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Started() const { return started_; }

    // A tmux command on this server; its exit status (its standard output into output).
    int Tmux(std::vector<std::string> args, std::string* output = nullptr) const {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
        // A UTF-8 locale, so the window shows code page 437 glyphs as their characters.
        Process tmux(args, "/", {{"LANG", "C.UTF-8"}});
        tmux.CloseInput();
        RunResult r = tmux.Wait(std::chrono::seconds(30));
        if (output != nullptr) *output = r.out;
        return r.exitCode;
    }

    // The window's rows, one a line, trailing blanks cut (with escapes: the SGR sequences of
    // its colours).
    std::string Capture(bool escapes = false) const {
        std::string text;
        Tmux(escapes ? std::vector<std::string>{"capture-pane", "-p", "-e"}
                     : std::vector<std::string>{"capture-pane", "-p"},
             &text);
        return text;
    }
    std::vector<std::string> Rows() const { return DosLines(Capture()); }
    // Row y (1-based) of a captured screen; empty past its end.
    static std::string Row(const std::string& screen, int y) {
        const std::vector<std::string> rows = DosLines(screen);
        return y >= 1 && y <= static_cast<int>(rows.size()) ? rows[y - 1] : std::string();
    }

    // Waits until the screen satisfies seen(screen); the screen that did, or nothing when it
    // never did within the patience.
    template <typename Seen>
    std::optional<std::string> WaitUntil(Seen seen,
                                         std::chrono::milliseconds timeout = kPatience) const {
        std::string screen;
        if (support::WaitUntil([&] { return seen(screen = Capture()); }, timeout,
                               std::chrono::milliseconds(50)))
            return screen;
        return std::nullopt;
    }
    std::optional<std::string> WaitFor(std::string_view text,
                                       std::chrono::milliseconds timeout = kPatience) const {
        return WaitUntil(
            [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
            timeout);
    }
    // Waits for the text as a word of its own (blanks or line ends on both sides).
    std::optional<std::string> WaitForWord(std::string_view word) const {
        return WaitUntil([&](const std::string& screen) {
            for (size_t at = screen.find(word); at != std::string::npos;
                 at = screen.find(word, at + 1)) {
                const size_t after = at + word.size();
                if ((at == 0 || std::isspace(static_cast<unsigned char>(screen[at - 1]))) &&
                    (after == screen.size() ||
                     std::isspace(static_cast<unsigned char>(screen[after]))))
                    return true;
            }
            return false;
        });
    }

    // Like WaitFor, but a screen that never shows the text fails the test; the screen as last
    // seen.
    std::string Expect(std::string_view text) const {
        if (std::optional<std::string> screen = WaitFor(text)) return *screen;
        const std::string screen = Capture();
        ADD_FAILURE() << "the screen never showed \"" << text << "\":\n" << screen;
        return screen;
    }

    // Keys by tmux's names ("Enter", "F1", "Escape") or as plain characters, separated by
    // blanks: "Home Delete n i".
    void Keys(const std::string& keys) const {
        std::vector<std::string> args = {"send-keys"};
        std::size_t at = 0;
        while ((at = keys.find_first_not_of(' ', at)) != std::string::npos) {
            const std::size_t end = keys.find(' ', at);
            args.push_back(keys.substr(at, end - at));
            at = end;
        }
        Tmux(args);
    }
    // Text typed as it stands, no key names.
    void Type(const std::string& text) const { Tmux({"send-keys", "-l", text}); }

    // The command's exit status once it has ended ("0\n" style, as the shell wrote it); empty
    // when it did not end within the patience.
    std::string ExitCode(std::chrono::milliseconds timeout = kPatience) const {
        std::string code;
        support::WaitUntil([&] { return !(code = ReadWholeFile(CodeFile())).empty(); }, timeout,
                           std::chrono::milliseconds(50));
        return code;
    }

private:
    std::filesystem::path CodeFile() const { return work_.Path() / "exit.code"; }

    TempDir work_;
    std::string socket_;
    bool started_ = false;
};

}  // namespace support
