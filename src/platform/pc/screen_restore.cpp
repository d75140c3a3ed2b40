// The terminal given back at every end of the process. What a fatal signal's handler writes
// is prepared at the attach (and after a resize): the reset bytes, and the last screen built
// into a fixed buffer without allocating.
#include "platform/pc/screen_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/pc/cp437.h"

// term.h's capability macros (bell, lines, columns, ...) would rename names in the
// project's headers, so it comes after them.
// clang-format off
#include "platform/pc/screen_state.h"
#include <term.h>
// clang-format on

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

void CatchEndingSignals() {
    for (int sig : kEndingSignals) CatchSignal(sig, true);
}

void ReleaseEndingSignals() {
    for (int sig : kEndingSignals) sigaction(sig, &g_previousAction[sig], nullptr);
}

void CatchFatalSignals() {
    for (int sig : kFatalSignals) CatchSignal(sig, false);
}

void WriteFinalScreen(std::FILE* out) {
    std::fwrite(g_finalScreen, 1, FormatFinalScreen(), out);
}
