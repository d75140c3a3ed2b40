// The local screen in a real terminal: a small program (the disabled ScreenProbe test of this
// binary) is run inside tmux, or with standard input and output on pipes, and what it shows
// and reads is compared with what was drawn and typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;  // generous: the machine may be slow and loaded

// --- the probe ---------------------------------------------------------------------------

// Row 1 and row 25 straight into video memory, the rest through the console in rows 3..23;
// then every key read is shown as its BIOS key word until 'q' ('a' aborts the program, 'h'
// hides the cursor and 's' shows it).
TEST(ScreenProbe, DISABLED_Run) {
    AttachLocalScreen();
    PutStatusText(1, 1, 0x1F, "\xC9\xCD\xCD PROBE \xCD\xCD\xBB");
    PutStatusText(1, 25, 0x30, "status row 25");
    Window(1, 3, 80, 23);
    SetTextAttr(0x14);
    ConsoleWrite("RED ON BLUE");
    SetTextAttr(0x8E);
    ConsoleWrite(" BLINK");
    SetTextAttr(0x07);
    ConsoleWriteLine();
    ConsoleWriteLine(
        "\x01\x02\x03\x04\x05\x06 \xB0\xB1\xB2\xDB \xDA\xC4\xBF\xB3\xC0\xD9 \x7F\xE1\xFB");
    ConsoleWriteLine("pid=" + std::to_string(getpid()) + ".");
    ConsoleWriteLine("ready");
    for (;;) {
        const uint16_t key = ReadKeyFull();
        char word[8];
        std::snprintf(word, sizeof word, "%04X ", key);
        ConsoleWrite(word);
        if ((key & 0xFF) == 'q') break;
        if ((key & 0xFF) == 'a') std::abort();
        if ((key & 0xFF) == 'h') SetCursorShape(14, 0);  // hidden
        if ((key & 0xFF) == 's') SetCursorShape(6, 7);   // the normal underline
    }
    ConsoleWriteLine("done");
}

std::string SelfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

// --- headless: pipes on both sides -----------------------------------------------------------

// The probe with standard input and output on pipes.
class PipedProbe {
public:
    PipedProbe() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            const std::string self = SelfPath();
            execl(self.c_str(), self.c_str(), "--gtest_brief=1", "--gtest_also_run_disabled_tests",
                  "--gtest_filter=ScreenProbe.DISABLED_Run", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toProbe_ = in[1];
        fromProbe_ = out[0];
    }
    ~PipedProbe() {
        if (toProbe_ >= 0) close(toProbe_);
        if (fromProbe_ >= 0) close(fromProbe_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void Type(std::string_view bytes) {
        ASSERT_EQ(write(toProbe_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void EndInput() {
        close(toProbe_);
        toProbe_ = -1;
    }
    // Reads the probe's output until it contains text (true) or the patience runs out.
    bool WaitFor(std::string_view text) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{fromProbe_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fromProbe_, buffer, sizeof buffer);
            if (n <= 0) return output_.find(text) != std::string::npos;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // The exit status once the probe has ended (-1 when it had to be killed).
    int Wait() {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(20ms);
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toProbe_ = -1;
    int fromProbe_ = -1;
    std::string output_;
};

TEST(HeadlessScreen, TranscriptOnStandardOutputAndKeysFromStandardInput) {
    PipedProbe probe;
    ASSERT_TRUE(probe.WaitFor("ready\r\n")) << probe.Output();
    // The transcript holds what went through the console, as UTF-8 with CR LF line ends;
    // the rows written straight into video memory are not in it.
    EXPECT_NE(probe.Output().find("RED ON BLUE BLINK\r\n☺☻♥♦♣♠ ░▒▓█ ┌─┐│└┘ ⌂ß√\r\npid="),
              std::string::npos)
        << probe.Output();
    EXPECT_EQ(probe.Output().find("PROBE"), std::string::npos);
    EXPECT_EQ(probe.Output().find("status row"), std::string::npos);

    probe.Type("\x1bOP\x1b[18~\x1b[A\x1b[D\r\x7f\xC3\xA9");
    ASSERT_TRUE(probe.WaitFor("3B00 4100 4800 4B00 1C0D 0E08 0082 ")) << probe.Output();
    // A lone ESC is told from the start of a sequence by the pause after it.
    probe.Type("\x1b");
    ASSERT_TRUE(probe.WaitFor("0082 011B ")) << probe.Output();
    probe.Type("[Aq");
    ASSERT_TRUE(probe.WaitFor("011B 1A5B 1E41 1071 done\r\n")) << probe.Output();
    EXPECT_EQ(probe.Wait(), 0);
}

TEST(HeadlessScreen, AtTheEndOfInputNoKeyWaits) {
    // The probe never gets its 'q': every read answers ESC at once, and a program that keeps
    // on reading is ended with the read error instead of hanging.
    PipedProbe probe;
    probe.Type("x");
    probe.EndInput();
    EXPECT_EQ(probe.Wait(), 100);
    probe.WaitFor("never");
    EXPECT_NE(probe.Output().find("2D78 011B 011B "), std::string::npos) << probe.Output();
}

// --- in a terminal: tmux ---------------------------------------------------------------------

extern "C" char** environ;

// Runs a program with the environment of the tests plus LANG=C.UTF-8; its exit status.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("LANG", "C.UTF-8", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTmux() {
    return Run({"tmux", "-V"}) == 0;
}

// The probe in a 100x40 tmux pane of a private tmux server. The pane's shell reports the
// probe's exit status and whether the terminal settings came back as they were, then stays,
// so the pane keeps showing what the probe left.
class TmuxProbe {
public:
    // redirect, when given, follows the probe's command line ("> FILE").
    explicit TmuxProbe(const std::string& term = "tmux-256color",
                       const std::string& redirect = "") {
        static int serial = 0;
        socket_ = (fs::temp_directory_path() /
                   ("verdex-screen-" + std::to_string(getpid()) + "-" + std::to_string(++serial)))
                      .string();
        const std::string script =
            "ulimit -c 0; a=$(stty -g); TERM=" + term + " '" + SelfPath() +
            "' --gtest_brief=1 --gtest_also_run_disabled_tests"
            " --gtest_filter=ScreenProbe.DISABLED_Run " +
            redirect +
            "; echo exit=$?; b=$(stty -g);"
            " [ \"$a\" = \"$b\" ] && echo TTY-RESTORED || echo TTY-CHANGED; exec sleep 600";
        started_ = Tmux({"new-session", "-d", "-x", "100", "-y", "40", script}) == 0;
    }
    ~TmuxProbe() {
        Tmux({"kill-server"});
        fs::remove(socket_);
    }
    bool Started() const { return started_; }

    int Tmux(std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), {"tmux", "-S", socket_, "-f", "/dev/null"});
        return Run(args, output);
    }
    // The pane's rows, trailing blanks cut (with escapes: the SGR sequences of its colours).
    std::string Capture(bool escapes = false) {
        std::string text;
        Tmux(escapes ? std::vector<std::string>{"capture-pane", "-p", "-e"}
                     : std::vector<std::string>{"capture-pane", "-p"},
             &text);
        return text;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        std::istringstream in(Capture());
        for (std::string row; std::getline(in, row);) rows.push_back(row);
        return rows;
    }
    bool WaitFor(std::string_view text) {
        return WaitUntil(
            [&](const std::string& screen) { return screen.find(text) != std::string::npos; });
    }
    // Waits for the text as a word of its own (blanks or line ends on both sides).
    bool WaitForWord(std::string_view word) {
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
    template <typename Seen>
    bool WaitUntil(Seen seen) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!seen(Capture())) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    void Keys(const std::string& key) { Tmux({"send-keys", key}); }

private:
    std::string socket_;
    bool started_ = false;
};

// The colours tmux shows for each character of a captured row, followed through its SGR
// sequences: (character, foreground, background, blink) with colours as ANSI numbers 0..15.
struct ShownCell {
    std::string ch;
    int fg, bg;
    bool blink;
};
std::vector<ShownCell> ShownCells(const std::string& row) {
    std::vector<ShownCell> cells;
    int fg = 7, bg = 0;
    bool blink = false, bold = false;
    for (size_t i = 0; i < row.size();) {
        if (row[i] == 0x1b && i + 1 < row.size() && row[i + 1] == '[') {
            const size_t end = row.find('m', i);
            if (end == std::string::npos) break;
            std::vector<int> codes;
            std::istringstream in(row.substr(i + 2, end - i - 2));
            for (std::string code; std::getline(in, code, ';');)
                codes.push_back(code.empty() ? 0 : std::stoi(code));
            if (codes.empty()) codes.push_back(0);
            for (size_t k = 0; k < codes.size(); ++k) {
                const int c = codes[k];
                if (c == 0)
                    fg = 7, bg = 0, blink = false, bold = false;
                else if (c == 1)
                    bold = true;
                else if (c == 5)
                    blink = true;
                else if (c >= 30 && c <= 37)
                    fg = c - 30;
                else if (c == 39)
                    fg = 7;
                else if (c >= 40 && c <= 47)
                    bg = c - 40;
                else if (c == 49)
                    bg = 0;
                else if (c >= 90 && c <= 97)
                    fg = c - 90 + 8;
                else if ((c == 38 || c == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                    (c == 38 ? fg : bg) = codes[k + 2];
                    k += 2;
                }
            }
            i = end + 1;
            continue;
        }
        size_t length = 1;
        const auto lead = static_cast<uint8_t>(row[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        cells.push_back({row.substr(i, length), bold && fg < 8 ? fg + 8 : fg, bg, blink});
        i += length;
    }
    return cells;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The colours are checked on a terminal of 16 colours and on one of 8, where the bright
// foregrounds are drawn bold.
TEST(TerminalScreen, ShowsTheGlyphsAndColours) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    for (const char* term : {"tmux-256color", "screen"}) {
        SCOPED_TRACE(term);
        TmuxProbe probe(term);
        ASSERT_TRUE(probe.Started());
        ASSERT_TRUE(probe.WaitFor("ready")) << probe.Capture();

        const std::vector<std::string> rows = probe.Rows();
        ASSERT_GE(rows.size(), 25u);
        EXPECT_EQ(rows[0], "╔══ PROBE ══╗");
        EXPECT_EQ(rows[1], "");
        EXPECT_EQ(rows[2], "RED ON BLUE BLINK");
        EXPECT_EQ(rows[3], "☺☻♥♦♣♠ ░▒▓█ ┌─┐│└┘ ⌂ß√");
        EXPECT_EQ(rows[5], "ready");
        EXPECT_EQ(rows[24], "status row 25");

        const std::vector<std::string> coloured = Lines(probe.Capture(true));
        ASSERT_GE(coloured.size(), 25u);
        const std::vector<ShownCell> title = ShownCells(coloured[0]);
        ASSERT_GE(title.size(), 5u);
        EXPECT_EQ(title[4].ch, "P");
        EXPECT_EQ(title[4].fg, 15);  // 0x1F: bright white on blue
        EXPECT_EQ(title[4].bg, 4);
        const std::vector<ShownCell> third = ShownCells(coloured[2]);
        ASSERT_GE(third.size(), 13u);
        EXPECT_EQ(third[0].ch, "R");
        EXPECT_EQ(third[0].fg, 1);  // 0x14: red on blue
        EXPECT_EQ(third[0].bg, 4);
        EXPECT_FALSE(third[0].blink);
        EXPECT_EQ(third[12].ch, "B");
        EXPECT_EQ(third[12].fg, 11);  // 0x8E: blinking yellow on black
        EXPECT_EQ(third[12].bg, 0);
        EXPECT_TRUE(third[12].blink);
        const std::vector<ShownCell> status = ShownCells(coloured[24]);
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status[0].fg, 0);  // 0x30: black on cyan
        EXPECT_EQ(status[0].bg, 6);
        probe.Keys("q");
        EXPECT_TRUE(probe.WaitFor("TTY-RESTORED")) << probe.Capture();
    }
}

TEST(TerminalScreen, ReadsTheKeysAndLeavesTheLastScreen) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxProbe probe;
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(probe.WaitFor("ready")) << probe.Capture();

    // Each key is sent once the one before it has been read, so a lone ESC is never
    // mistaken for the start of the next key's sequence.
    const std::pair<const char*, const char*> keys[] = {
        {"F1", "3B00"},    {"F7", "4100"},    {"F10", "4400"},   {"Escape", "011B"},
        {"Up", "4800"},    {"Down", "5000"},  {"Left", "4B00"},  {"Right", "4D00"},
        {"Home", "4700"},  {"End", "4F00"},   {"IC", "5200"},    {"DC", "5300"},
        {"PPage", "4900"}, {"NPage", "5100"}, {"Enter", "1C0D"}, {"BSpace", "0E08"},
        {"x", "2D78"},     {"q", "1071"},
    };
    std::string read;
    for (const auto& [key, code] : keys) {
        probe.Keys(key);
        read += std::string(code) + " ";
        ASSERT_TRUE(probe.WaitForWord(code)) << key << "\n" << probe.Capture();
    }
    ASSERT_TRUE(probe.WaitFor("TTY-RESTORED")) << probe.Capture();
    EXPECT_NE(probe.Capture().find("exit=0\n"), std::string::npos) << probe.Capture();

    // The program's last screen stays in the terminal after it has ended.
    const std::vector<std::string> rows = probe.Rows();
    const auto top = std::find(rows.begin(), rows.end(), "╔══ PROBE ══╗");
    ASSERT_NE(top, rows.end()) << probe.Capture();
    ASSERT_GE(rows.end() - top, 25);
    EXPECT_EQ(top[2], "RED ON BLUE BLINK");
    // The codes fill row 7 to column 80 (its last blank is not kept) and go on in row 8.
    EXPECT_EQ(top[6], read.substr(0, 79));
    EXPECT_EQ(top[7], read.substr(80) + "done");
    EXPECT_EQ(top[24], "status row 25");
}

TEST(TerminalScreen, CursorIsWhereAndAsTheProgramSetIt) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxProbe probe;
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(probe.WaitFor("ready")) << probe.Capture();
    const auto cursorIs = [&](const std::string& look) {
        std::string shown;
        const auto until = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            probe.Tmux({"display-message", "-p", "#{cursor_flag} #{cursor_x},#{cursor_y}"}, &shown);
            if (shown == look + "\n" || std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(50ms);
        }
        return shown;
    };
    // 0-based: row 7 of the screen is the window's fifth row, below "ready".
    EXPECT_EQ(cursorIs("1 0,6"), "1 0,6\n");
    probe.Keys("h");
    EXPECT_EQ(cursorIs("0 5,6"), "0 5,6\n");
    probe.Keys("s");
    EXPECT_EQ(cursorIs("1 10,6"), "1 10,6\n");
    probe.Keys("q");
    EXPECT_TRUE(probe.WaitFor("TTY-RESTORED")) << probe.Capture();
}

TEST(TerminalScreen, IsDrawnAgainWhenTheTerminalIsResized) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxProbe probe;
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(probe.WaitFor("ready")) << probe.Capture();
    // Shrunk, the terminal drops the rows and columns it no longer has; grown again, it
    // shows them blank until the program draws them.
    probe.Tmux({"resize-window", "-x", "40", "-y", "10"});
    ASSERT_TRUE(probe.WaitUntil([](const std::string& screen) {
        return std::count(screen.begin(), screen.end(), '\n') == 10;
    })) << probe.Capture();
    probe.Tmux({"resize-window", "-x", "100", "-y", "40"});
    ASSERT_TRUE(probe.WaitUntil([](const std::string& screen) {
        const std::vector<std::string> rows = Lines(screen);
        return rows.size() >= 25 && rows[24] == "status row 25";
    })) << probe.Capture();
    EXPECT_EQ(probe.Rows()[3], "☺☻♥♦♣♠ ░▒▓█ ┌─┐│└┘ ⌂ß√");
    probe.Keys("q");
    EXPECT_TRUE(probe.WaitFor("TTY-RESTORED")) << probe.Capture();
}

TEST(TerminalScreen, KeysFromTheTerminalWhileTheScreenGoesToAFile) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    const fs::path file =
        fs::temp_directory_path() / ("verdex-transcript-" + std::to_string(getpid()));
    TmuxProbe probe("tmux-256color", "> '" + file.string() + "'");
    ASSERT_TRUE(probe.Started());
    const auto written = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto waitForFile = [&](const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (written().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    };
    // Nothing is drawn; each key arrives as typed, without waiting for a line.
    ASSERT_TRUE(waitForFile("ready\r\n")) << written();
    const std::pair<const char*, const char*> keys[] = {
        {"F1", "3B00 "}, {"Up", "4800 "}, {"Escape", "011B "}, {"DC", "5300 "}, {"q", "1071 done"}};
    for (const auto& [key, code] : keys) {
        probe.Keys(key);
        ASSERT_TRUE(waitForFile(code)) << key << "\n" << written();
    }
    EXPECT_NE(written().find("3B00 4800 011B 5300 1071 done\r\n"), std::string::npos) << written();
    EXPECT_EQ(written().find("PROBE"), std::string::npos);  // the status rows are not in it
    ASSERT_TRUE(probe.WaitFor("TTY-")) << probe.Capture();
    EXPECT_NE(probe.Capture().find("TTY-RESTORED"), std::string::npos) << probe.Capture();
    fs::remove(file);
}

TEST(TerminalScreen, TerminalIsRestoredAtEveryEnd) {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    enum class End { Normal, Abort, Terminate };
    const std::pair<End, const char*> ends[] = {
        {End::Normal, "exit=0\n"},
        {End::Abort, "exit=134\n"},
        {End::Terminate, "exit=143\n"},
    };
    for (const auto& [end, status] : ends) {
        TmuxProbe probe;
        ASSERT_TRUE(probe.Started());
        ASSERT_TRUE(probe.WaitFor("ready")) << probe.Capture();
        if (end == End::Normal) {
            probe.Keys("q");
        } else if (end == End::Abort) {
            probe.Keys("a");
        } else {
            const std::string screen = probe.Capture();
            const size_t at = screen.find("pid=");
            ASSERT_NE(at, std::string::npos);
            ASSERT_EQ(kill(std::stoi(screen.substr(at + 4)), SIGTERM), 0);
        }
        ASSERT_TRUE(probe.WaitFor("exit=")) << status << "\n" << probe.Capture();
        ASSERT_TRUE(probe.WaitFor("TTY-")) << probe.Capture();
        const std::string screen = probe.Capture();
        EXPECT_NE(screen.find(status), std::string::npos) << screen;
        EXPECT_NE(screen.find("TTY-RESTORED"), std::string::npos) << screen;
        EXPECT_NE(screen.find("╔══ PROBE ══╗"), std::string::npos) << screen;
        EXPECT_NE(screen.find("status row 25"), std::string::npos) << screen;
    }
}

}  // namespace
