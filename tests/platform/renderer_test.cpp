// The local screen in a real terminal: a small program (the disabled ScreenProbe test of this
// binary) is run inside tmux, or with standard input and output on pipes, and what it shows
// and reads is compared with what was drawn and typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/terminal.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::kPatience;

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
    PipedProbe()
        : process_({SelfPath(), "--gtest_brief=1", "--gtest_also_run_disabled_tests",
                    "--gtest_filter=ScreenProbe.DISABLED_Run"},
                   fs::current_path()) {}

    void Type(std::string_view bytes) { process_.Write(bytes); }
    void EndInput() { process_.CloseInput(); }
    // Waits until the probe's output contains text (true) or the patience runs out.
    bool WaitFor(std::string_view text) { return process_.WaitForOutput(text, kPatience); }
    // The exit status once the probe has ended (-1 when it had to be killed); its whole
    // output is in Output() then.
    int Wait() {
        const support::RunResult r = process_.Wait(kPatience);
        return r.timedOut ? -1 : r.exitCode;
    }
    std::string Output() const { return process_.Output(); }

private:
    support::Process process_;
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
    EXPECT_NE(probe.Output().find("2D78 011B 011B "), std::string::npos) << probe.Output();
}

// --- in a terminal: tmux ---------------------------------------------------------------------

using support::HaveTmux;

// The probe in a 100x40 window of a terminal of its own. The window's shell reports the
// probe's exit status and whether the terminal settings came back as they were, then stays,
// so the window keeps showing what the probe left.
class TmuxProbe : public support::Terminal {
public:
    // redirect, when given, follows the probe's command line ("> FILE").
    explicit TmuxProbe(const std::string& term = "tmux-256color", const std::string& redirect = "")
        : support::Terminal(fs::temp_directory_path(),
                            "ulimit -c 0; a=$(stty -g); '" + SelfPath() +
                                "' --gtest_brief=1 --gtest_also_run_disabled_tests"
                                " --gtest_filter=ScreenProbe.DISABLED_Run " +
                                redirect +
                                "; echo exit=$?; b=$(stty -g);"
                                " [ \"$a\" = \"$b\" ] && echo TTY-RESTORED || echo TTY-CHANGED",
                            support::TerminalOptions{100, 40, term}) {}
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
        support::WaitUntil([&] {
            probe.Tmux({"display-message", "-p", "#{cursor_flag} #{cursor_x},#{cursor_y}"}, &shown);
            return shown == look + "\n";
        });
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
    const support::TempDir out("verdex-transcript");
    const fs::path file = out.Path() / "transcript";
    TmuxProbe probe("tmux-256color", "> '" + file.string() + "'");
    ASSERT_TRUE(probe.Started());
    const auto written = [&] { return support::ReadWholeFile(file); };
    const auto waitForFile = [&](const std::string& text) {
        return support::WaitUntil([&] { return written().find(text) != std::string::npos; });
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
