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
#include "platform/pc/renderer.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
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

#include "platform/host/wake.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"
#include "platform/pc/video.h"

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(16);
constexpr auto kTranscriptFlushInterval = std::chrono::milliseconds(50);
constexpr int kEscapeWaitMs = 50;  // how long a lone ESC waits for the rest of a key sequence

// The ANSI colour number of each PC colour (PC: blue 1, red 4; ANSI: red 1, blue 4).
constexpr short kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class ColourModel { None, Eight, Sixteen };

struct CursorLook {
    int x = 0, y = 0;  // 0-based screen position
    int visibility = -1;
    bool operator==(const CursorLook&) const = default;
};

struct Renderer {
    bool attachTried = false;
    std::atomic<bool> attached{false};
    pid_t pid = 0;
    std::thread::id owner;
    SCREEN* screen = nullptr;
    ColourModel colours = ColourModel::None;
    wchar_t glyphs[256] = {};
    VideoCell shown[kScreenCells] = {};
    bool shownValid = false;
    CursorLook shownCursor;
    ScreenClock::time_point lastDraw{};
    bool readsKeys = false;
    // Restoring from a signal handler may only write bytes and reset the tty: both are
    // prepared at attach time.
    termios savedTty{};
    bool haveSavedTty = false;
    char signalTail[256] = {};
    size_t signalTailLength = 0;
    bool alternateScreen = false;  // the terminal drops what was drawn when curses ends
    std::string exitTail;          // written after endwin when the screen stays: the cursor
                                   // goes below the 80x25 screen
    std::terminate_handler previousTerminate = nullptr;
};

Renderer g_screen;

std::string* g_capture = nullptr;
bool g_transcriptDirty = false;
// Where the transcript stands: inside a line (something written since its last LF), and
// whether that line's last byte is a CR.
bool g_transcriptLineOpen = false;
bool g_transcriptAfterCr = false;
ScreenClock::time_point g_lastTranscriptFlush{};

// --- drawing ---------------------------------------------------------------------------

void ChooseGlyphs() {
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int b = 0; b < 256; ++b) {
        wchar_t wc = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)));
        // A glyph the terminal would not draw in exactly one column would shift the rest
        // of its row, so it is shown as a plain character instead.
        if (!utf8 || wcwidth(wc) != 1) wc = (b >= 0x20 && b < 0x7F) ? b : (b == 0 ? ' ' : '?');
        g_screen.glyphs[b] = wc;
    }
}

void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
        g_screen.colours = ColourModel::Sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + bg * 16 + fg),
                          static_cast<short>(kAnsiOfPc[fg & 7] + (fg & 8)), kAnsiOfPc[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        // Pair 0 is fixed as white on black, so the pairs are numbered to make it that.
        g_screen.colours = ColourModel::Eight;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (bg * 8 + (7 - fg) != 0)
                    init_pair(static_cast<short>(bg * 8 + (7 - fg)), kAnsiOfPc[fg], kAnsiOfPc[bg]);
    }
}

void CellLook(uint8_t attr, attr_t& attrs, short& pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    switch (g_screen.colours) {
        case ColourModel::Sixteen:
            pair = static_cast<short>(1 + bg * 16 + fg);
            break;
        case ColourModel::Eight:
            pair = static_cast<short>(bg * 8 + (7 - (fg & 7)));
            if (fg & 8) attrs |= A_BOLD;
            break;
        case ColourModel::None:
            pair = 0;
            if (fg & 8) attrs |= A_BOLD;
            if (bg != 0) attrs |= A_REVERSE;
            break;
    }
}

ScreenCursor (*g_cursorSource)() = nullptr;

CursorLook WantedCursor() {
    const ScreenCursor cursor = g_cursorSource ? g_cursorSource() : ScreenCursor{};
    CursorLook look;
    look.x = cursor.x;
    look.y = cursor.y;
    const uint8_t start = cursor.start;
    const uint8_t end = cursor.end;
    if ((start & 0x20) || start > end)
        look.visibility = 0;
    else
        look.visibility = (end - start >= 3) ? 2 : 1;  // a half or full block stands out
    return look;
}

bool ScreenChanged() {
    return !g_screen.shownValid ||
           std::memcmp(g_screen.shown, ActiveVideoMemory(), sizeof g_screen.shown) != 0 ||
           !(WantedCursor() == g_screen.shownCursor);
}

void Draw() {
    const VideoCell* cells = ActiveVideoMemory();
    for (int i = 0; i < kScreenCells; ++i) {
        if (g_screen.shownValid && cells[i].ch == g_screen.shown[i].ch &&
            cells[i].attr == g_screen.shown[i].attr)
            continue;
        wchar_t text[2] = {g_screen.glyphs[cells[i].ch], 0};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        CellLook(cells[i].attr, attrs, pair);
        cchar_t cell;
        setcchar(&cell, text, attrs, pair, nullptr);
        mvadd_wch(i / kScreenColumns, i % kScreenColumns, &cell);
        g_screen.shown[i] = cells[i];
    }
    g_screen.shownValid = true;
    CursorLook cursor = WantedCursor();
    if (cursor.visibility != g_screen.shownCursor.visibility) curs_set(cursor.visibility);
    move(cursor.y, cursor.x);
    g_screen.shownCursor = cursor;
    refresh();
    g_screen.lastDraw = ScreenClock::now();
}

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

void PrepareRestoreBytes();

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

// --- giving the terminal back ------------------------------------------------------------

void AppendCapability(std::string& out, const char* name) {
    const char* cap = tigetstr(name);
    if (cap != nullptr && cap != reinterpret_cast<const char*>(-1)) out += cap;
}

bool HasCapability(const char* name) {
    const char* cap = tigetstr(name);
    return cap != nullptr && cap != reinterpret_cast<const char*>(-1) && *cap != '\0';
}

// The last screen as text for the terminal's own screen: every row in its colours, so that
// it stays there once the terminal is given back, as on a PC. Built without allocating into
// a fixed buffer, so a signal handler can use it too.
char g_finalScreen[80 * 1024];

size_t AppendText(char* out, size_t at, const char* text) {
    while (*text != '\0' && at < sizeof g_finalScreen) out[at++] = *text++;
    return at;
}

size_t AppendNumber(char* out, size_t at, int n) {
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < 4);
    while (count > 0 && at < sizeof g_finalScreen) out[at++] = digits[--count];
    return at;
}

size_t AppendColour(char* out, size_t at, uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    at = AppendText(out, at, "\x1b[0");
    if (attr & 0x80) at = AppendText(out, at, ";5");
    switch (g_screen.colours) {
        case ColourModel::Sixteen:
            at = AppendText(out, at, ";");
            at = AppendNumber(out, at, ((fg & 8) ? 90 : 30) + kAnsiOfPc[fg & 7]);
            at = AppendText(out, at, ";");
            at = AppendNumber(out, at, 40 + kAnsiOfPc[bg]);
            break;
        case ColourModel::Eight:
            if (fg & 8) at = AppendText(out, at, ";1");
            at = AppendText(out, at, ";");
            at = AppendNumber(out, at, 30 + kAnsiOfPc[fg & 7]);
            at = AppendText(out, at, ";");
            at = AppendNumber(out, at, 40 + kAnsiOfPc[bg]);
            break;
        case ColourModel::None:
            if (fg & 8) at = AppendText(out, at, ";1");
            if (bg != 0) at = AppendText(out, at, ";7");
            break;
    }
    return AppendText(out, at, "m");
}

size_t AppendGlyph(char* out, size_t at, wchar_t wc) {
    char bytes[kMaxUtf8Glyph];
    // wchar_t is 32 bits here: the check takes it for a signed char.
    const auto c = static_cast<char32_t>(wc);  // NOLINT(bugprone-signed-char-misuse)
    const size_t n = EncodeUtf8(c, bytes);
    for (size_t i = 0; i < n && at < sizeof g_finalScreen; ++i) out[at++] = bytes[i];
    return at;
}

size_t FormatFinalScreen() {
    char* out = g_finalScreen;
    const VideoCell* cells = ActiveVideoMemory();
    size_t at = 0;
    for (int row = 0; row < kScreenRows; ++row) {
        const VideoCell* line = cells + row * kScreenColumns;
        // Blanks at the end of a row on black are left out, so a narrow terminal does not
        // wrap every row.
        int length = kScreenColumns;
        while (length > 0 && (line[length - 1].ch == ' ' || line[length - 1].ch == 0) &&
               (line[length - 1].attr & 0x70) == 0)
            --length;
        int current = -1;
        for (int col = 0; col < length; ++col) {
            if (line[col].attr != current) {
                current = line[col].attr;
                at = AppendColour(out, at, line[col].attr);
            }
            at = AppendGlyph(out, at, g_screen.glyphs[line[col].ch]);
        }
        at = AppendText(out, at, current >= 0 ? "\x1b[0m\r\n" : "\r\n");
    }
    return at;
}

void PrepareRestoreBytes() {
    g_screen.alternateScreen = HasCapability("smcup");
    const char* cup = tigetstr("cup");
    bool haveCup = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    std::string below;
    if (!g_screen.alternateScreen) {
        if (haveCup && LINES > kScreenRows) {
            below = tiparm(cup, kScreenRows, 0);
        } else {
            if (haveCup) below = tiparm(cup, LINES - 1, 0);
            below += "\r\n";
        }
    }
    g_screen.exitTail = below;

    std::string tail;
    AppendCapability(tail, "sgr0");
    AppendCapability(tail, "cnorm");
    AppendCapability(tail, "rmkx");
    AppendCapability(tail, "rmcup");
    tail += below;
    g_screen.signalTailLength = std::min(tail.size(), sizeof g_screen.signalTail);
    std::memcpy(g_screen.signalTail, tail.data(), g_screen.signalTailLength);
}

void WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void RestoreFromSignal() {
    bool expected = true;
    if (getpid() != g_screen.pid || !g_screen.attached.compare_exchange_strong(expected, false))
        return;
    const int savedErrno = errno;
    WriteAll(g_screen.signalTail, g_screen.signalTailLength);
    if (g_screen.alternateScreen) WriteAll(g_finalScreen, FormatFinalScreen());
    if (g_screen.haveSavedTty) tcsetattr(STDOUT_FILENO, TCSANOW, &g_screen.savedTty);
    errno = savedErrno;
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction g_previousAction[65];

void OnSignal(int sig) {
    RestoreFromSignal();
    // Hand the signal on to whoever had it before (its default action ends the process).
    sigaction(sig, &g_previousAction[sig], nullptr);
    raise(sig);
}

void CatchSignal(int sig, bool onlyIfDefault) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    if (onlyIfDefault && !(current.sa_flags & SA_SIGINFO) && current.sa_handler != SIG_DFL) return;
    g_previousAction[sig] = current;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
}

void RestoreAtExit() {
    DetachLocalScreen();
}

void RestoreOnTerminate() {
    DetachLocalScreen();
    if (g_screen.previousTerminate) g_screen.previousTerminate();
    std::abort();
}

// --- keys through curses -----------------------------------------------------------------

uint16_t KeyWordForCursesKey(int code) {
    auto extended = [](uint8_t scan) { return static_cast<uint16_t>(scan << 8); };
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return extended(static_cast<uint8_t>(Scan::F1 + (code - KEY_F(1))));
    switch (code) {
        case KEY_F(11):
            return extended(Scan::F11);
        case KEY_F(12):
            return extended(Scan::F12);
        case KEY_UP:
            return kKeyUp;
        case KEY_DOWN:
            return kKeyDown;
        case KEY_LEFT:
            return kKeyLeft;
        case KEY_RIGHT:
            return kKeyRight;
        case KEY_HOME:
        case KEY_A1:
            return kKeyHome;
        case KEY_END:
        case KEY_C1:
            return kKeyEnd;
        case KEY_PPAGE:
        case KEY_A3:
            return kKeyPgUp;
        case KEY_NPAGE:
        case KEY_C3:
            return kKeyPgDn;
        case KEY_IC:
            return kKeyInsert;
        case KEY_DC:
            return kKeyDelete;
        case KEY_B2:
            return 0x4C00;
        case KEY_BTAB:
            return 0x0F00;
        case KEY_BACKSPACE:
            return kKeyBackspace;
        case KEY_ENTER:
            return kKeyEnter;
        default:
            return 0;
    }
}

uint16_t KeyWordForTyped(wint_t wc) {
    if (wc == '\n' || wc == '\r') return kKeyEnter;
    if (wc == 0x7F) return kKeyBackspace;
    if (wc < 0x80) return KeyWordForChar(static_cast<uint8_t>(wc));
    int b = UnicodeToCp437(static_cast<char32_t>(wc));
    return b < 0 ? 0 : static_cast<uint16_t>(b);
}

}  // namespace

// --- the console's side ------------------------------------------------------------------

void AttachLocalScreen() {
    if (g_screen.attachTried) return;
    g_screen.attachTried = true;
    if (!isatty(STDOUT_FILENO)) return;

    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    g_screen.haveSavedTty = tcgetattr(STDOUT_FILENO, &g_screen.savedTty) == 0;

    // Caught before curses starts, so that it leaves these signals to us.
    for (int sig : kEndingSignals) CatchSignal(sig, true);
    struct sigaction resize {};
    struct sigaction previousResize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previousResize);
    g_screen.screen = newterm(nullptr, stdout, stdin);
    if (g_screen.screen == nullptr) {
        for (int sig : kEndingSignals) sigaction(sig, &g_previousAction[sig], nullptr);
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
    for (int sig : kFatalSignals) CatchSignal(sig, false);
    g_screen.previousTerminate = std::set_terminate(RestoreOnTerminate);
    std::atexit(RestoreAtExit);
    g_screen.attached = true;
    Draw();
}

bool LocalScreenAttached() {
    return g_screen.attached.load();
}

void RefreshLocalScreen() {
    if (OnDrawingThread()) {
        TakeResize();
        if (ScreenChanged()) Draw();
    } else if (g_transcriptDirty && g_capture == nullptr) {
        std::fflush(stdout);
        g_transcriptDirty = false;
    }
}

void DetachLocalScreen() {
    if (!OnDrawingThread()) {
        // Another process (a child after fork) must not touch the parent's terminal.
        return;
    }
    if (ScreenChanged()) Draw();
    endwin();
    g_screen.attached = false;
    std::fputs(g_screen.exitTail.c_str(), stdout);
    if (g_screen.alternateScreen) std::fwrite(g_finalScreen, 1, FormatFinalScreen(), stdout);
    std::fflush(stdout);
    delscreen(g_screen.screen);
    g_screen.screen = nullptr;
}

void SetTranscriptCapture(std::string* capture) {
    g_capture = capture;
    g_transcriptLineOpen = false;
    g_transcriptAfterCr = false;
}

namespace {

bool TranscriptWanted() {
    return g_capture != nullptr || !g_screen.attached.load();
}

// The transcript bytes of the console write under way on this thread; ScreenConsoleFlush
// hands them to standard output in one call at its end.
thread_local std::string t_transcript;

void WriteTranscript(std::string_view bytes) {
    if (g_capture != nullptr) {
        *g_capture += bytes;
        return;
    }
    t_transcript += bytes;
}

}  // namespace

void ScreenConsoleFlush() {
    if (t_transcript.empty()) return;
    std::fwrite(t_transcript.data(), 1, t_transcript.size(), stdout);
    t_transcript.clear();
    g_transcriptDirty = true;
}

void ScreenConsoleByte(uint8_t c) {
    if (!TranscriptWanted()) return;
    if (g_capture != nullptr) {
        if (c == 7 || c == 8 || c == 10 || c == 13)
            *g_capture += static_cast<char>(c);
        else
            AppendCp437Utf8(*g_capture, c);
    } else if (c == 7 || c == 8 || c == 10 || c == 13 || (c >= 0x20 && c < 0x7F)) {
        // Control functions, not glyphs; and the printable ASCII range, which is its own
        // UTF-8.
        t_transcript += static_cast<char>(c);
    } else {
        AppendCp437Utf8(t_transcript, c);
    }
    if (c == 10) {
        g_transcriptLineOpen = false;
        g_transcriptAfterCr = false;
    } else if (c == 13) {
        g_transcriptAfterCr = g_transcriptLineOpen;
    } else if (c != 7) {
        g_transcriptLineOpen = true;
        g_transcriptAfterCr = false;
    }
}

void ScreenConsoleNewRow() {
    if (!TranscriptWanted() || !g_transcriptLineOpen) return;
    WriteTranscript(g_transcriptAfterCr ? "\n" : "\r\n");
    g_transcriptLineOpen = false;
    g_transcriptAfterCr = false;
}

void ScreenBell() {
    if (OnDrawingThread()) beep();
}

void ScreenService(ScreenClock::time_point until) {
    auto now = ScreenClock::now();
    if (g_transcriptDirty && (now - g_lastTranscriptFlush >= kTranscriptFlushInterval ||
                              until - now >= kTranscriptFlushInterval)) {
        std::fflush(stdout);
        g_transcriptDirty = false;
        g_lastTranscriptFlush = now;
    }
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
    ScreenClock::time_point due = ScreenClock::time_point::max();
    if (g_transcriptDirty) due = g_lastTranscriptFlush + kTranscriptFlushInterval;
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

void SetScreenCursorSource(ScreenCursor (*source)()) {
    g_cursorSource = source;
}

namespace {

// Every wait of the programs keeps the screen up to date (timing.cpp).
[[maybe_unused]] const bool g_waitScreenHandedIn =
    (SetWaitScreen(WaitScreen{ScreenService, ScreenDue, ScreenBell}), true);

}  // namespace
