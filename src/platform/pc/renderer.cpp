// The local screen. On a terminal it draws video memory with curses: each cell's code
// page 437 glyph in its PC colours, the cursor where and as the console set it. Only cells
// that changed since the last refresh are drawn, and refreshes come from the waits
// (Delay, the keyboard) at most about 60 times a second, so a program that polls every
// millisecond and rewrites the same status rows costs next to nothing. All drawing happens
// on the thread that attached the screen, so video memory is never read while it is
// written.
//
// Without a terminal the console's bytes go to standard output as UTF-8, a transcript of
// the local screen.
//
// The terminal is given back at every end of the process: normal exit, an exception that
// escapes, a fatal signal. The program's last screen stays on it, as a PC leaves it: where
// curses drew on the terminal's alternate screen, which goes with it, the last screen is
// printed on the terminal's own screen once it is given back.
//
// This file attaches and detaches the screen, serves the waits and reads the keys; the
// drawing (screen_drawing.cpp), the restore (screen_restore.cpp), the key words
// (screen_keys.cpp) and the transcript (screen_transcript.cpp) have files of their own.
#include "platform/pc/renderer.h"

#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <thread>

#include "platform/dos/host_diagnostic.h"
#include "platform/host/wake.h"
#include "platform/pc/screen_drawing.h"
#include "platform/pc/screen_keys.h"
#include "platform/pc/screen_restore.h"
#include "platform/pc/screen_state.h"
#include "platform/pc/screen_transcript.h"
#include "platform/pc/video.h"

Renderer g_screen;

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(16);
constexpr int kEscapeWaitMs = 50;  // how long a lone ESC waits for the rest of a key sequence

// A child made by fork shares the parent's terminal and must never draw on it or give it
// back. Marked at the fork rather than asked of the kernel on every call, as the waits ask
// this a few times each millisecond.
bool g_forkedChild = false;
void MarkForkedChild() {
    g_forkedChild = true;
}

bool OnDrawingThread() {
    return g_screen.attached.load() && !g_forkedChild &&
           std::this_thread::get_id() == g_screen.owner;
}

// A change of the terminal's size: the handler only marks it; the next wait takes the new
// size and draws every cell again, as the terminal may have dropped or moved what it showed.
// curses would learn of it only when a key is read, and a waiting door reads none.
std::atomic<bool> g_resized{false};
void OnResize(int) {
    g_resized = true;
    NotifyWake();
}

void TakeResize() {
    if (!g_resized.exchange(false)) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    PrepareRestoreBytes();
    g_screen.shownValid = false;
    clearok(curscr, TRUE);
    Draw();
}

void RestoreAtExit() {
    DetachLocalScreen();
}

void RestoreOnTerminate() {
    DetachLocalScreen();
    if (g_screen.previousTerminate) g_screen.previousTerminate();
    std::abort();
}

}  // namespace

// --- the console's side ------------------------------------------------------------------

// A terminal smaller than the PC's screen shows its top left part only (the status bar on
// row 25 is the first to go): one line on standard error says so, before the screen starts.
// A resize to 80x25 or more shows all of it.
void WarnOfSmallTerminal() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return;
    if (size.ws_row >= kScreenRows && size.ws_col >= kScreenColumns) return;
    std::fprintf(stderr,
                 "%s: the terminal is %dx%d, the screen %dx%d: only rows 1-%d and columns 1-%d "
                 "show until the terminal is made %dx%d\n",
                 program_invocation_short_name, size.ws_col, size.ws_row, kScreenColumns,
                 kScreenRows, std::min<int>(size.ws_row, kScreenRows),
                 std::min<int>(size.ws_col, kScreenColumns), kScreenColumns, kScreenRows);
    std::fflush(stderr);
}

void AttachLocalScreen() {
    if (g_screen.attachTried) return;
    g_screen.attachTried = true;
    if (!isatty(STDOUT_FILENO)) return;

    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    WarnOfSmallTerminal();
    g_screen.haveSavedTty = tcgetattr(STDOUT_FILENO, &g_screen.savedTty) == 0;

    // Caught before curses starts, so that it leaves these signals to us.
    CatchEndingSignals();
    struct sigaction resize {};
    struct sigaction previousResize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResize);
    g_screen.screen = newterm(nullptr, stdout, stdin);
    if (g_screen.screen == nullptr) {
        ReleaseEndingSignals();
        sigaction(SIGWINCH, &previousResize, nullptr);
        return;
    }
    set_term(g_screen.screen);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    typeahead(-1);
    set_escdelay(kEscapeWaitMs);
    ChooseGlyphs();
    SetUpColours();
    PrepareRestoreBytes();

    g_screen.pid = getpid();
    pthread_atfork(nullptr, nullptr, MarkForkedChild);
    g_screen.owner = std::this_thread::get_id();
    g_screen.readsKeys = isatty(STDIN_FILENO);
    g_screen.shownValid = false;
    g_screen.shownCursor = CursorLook{};
    CatchFatalSignals();
    g_screen.previousTerminate = std::set_terminate(RestoreOnTerminate);
    std::atexit(RestoreAtExit);
    g_screen.attached = true;
    HoldHostWarnings(true);  // they would be drawn over: they follow the last screen
    Draw();
}

bool LocalScreenAttached() {
    return g_screen.attached.load();
}

void RefreshLocalScreen() {
    if (OnDrawingThread()) {
        TakeResize();
        if (ScreenChanged()) Draw();
    } else {
        FlushTranscript();
    }
}

void DetachLocalScreen() {
    // A headless run's transcript ends with a line end, as a text file does.
    if (!g_screen.attached.load() && !g_forkedChild && g_screen.attachTried) EndTranscript();
    if (!OnDrawingThread()) {
        // Another process (a child after fork) must not touch the parent's terminal.
        return;
    }
    if (ScreenChanged()) Draw();
    endwin();
    g_screen.attached = false;
    std::fputs(g_screen.exitTail.c_str(), stdout);
    if (g_screen.alternateScreen) WriteFinalScreen(stdout);
    std::fflush(stdout);
    delscreen(g_screen.screen);
    g_screen.screen = nullptr;
}

void ScreenBell() {
    if (OnDrawingThread()) beep();
}

void ScreenService(ScreenClock::time_point until) {
    auto now = ScreenClock::now();
    FlushTranscriptWhenDue(now, until);
    if (!OnDrawingThread()) return;
    TakeResize();
    if (!ScreenChanged()) return;
    auto due = g_screen.lastDraw + kRefreshInterval;
    if (now >= due) {
        Draw();
    } else if (due <= until) {
        std::this_thread::sleep_until(due);
        Draw();
    }
    // Otherwise the change waits for the next wait; RefreshLocalScreen forces it.
}

ScreenClock::time_point ScreenDue() {
    ScreenClock::time_point due = TranscriptDue();
    if (OnDrawingThread() && (g_resized.load() || ScreenChanged()))
        due = std::min(due, g_screen.lastDraw + kRefreshInterval);
    return due;
}

bool ScreenReadsKeys() {
    return OnDrawingThread() && g_screen.readsKeys;
}

int ScreenReadKey(int timeoutMs, uint16_t& key) {
    if (!ScreenReadsKeys()) return -1;
    for (;;) {
        timeout(timeoutMs);
        wint_t wc = 0;
        int got = get_wch(&wc);
        if (got == ERR) {
            // A timed read that ends empty is just no key; a wait for ever that ends
            // empty means the terminal has gone.
            return timeoutMs < 0 ? -1 : 0;
        }
        if (got == KEY_CODE_YES && wc == KEY_RESIZE) {
            g_screen.shownValid = false;
            clearok(curscr, TRUE);
            Draw();
            continue;
        }
        key = got == KEY_CODE_YES ? KeyWordForCursesKey(static_cast<int>(wc)) : KeyWordForTyped(wc);
        if (key != 0) return 1;
        // Keys the PC has no code for are passed over; what is typed after them is read
        // without a further wait.
        if (timeoutMs > 0) timeoutMs = 0;
    }
}

namespace {

// Every wait of the programs keeps the screen up to date (timing.cpp).
[[maybe_unused]] const bool g_waitScreenHandedIn =
    (SetWaitScreen(WaitScreen{ScreenService, ScreenDue, ScreenBell}), true);

}  // namespace
