// The BIOS keyboard. Keys come from one of three places: the in-process queue of a test, the
// terminal through curses while the local screen is drawn there, or the raw bytes of standard
// input. Whatever the source, a key is held here as the BIOS key word (scan code << 8 |
// character) until it is read; ReadKey hands an extended key out in two halves.
#include "platform/pc/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/dos/exit.h"
#include "platform/host/signals.h"
#include "platform/host/timing.h"
#include "platform/host/wake.h"
#include "platform/pc/console.h"
#include "platform/pc/key_decoder.h"
#include "platform/pc/renderer.h"

namespace {

using std::chrono::milliseconds;

constexpr int kEscapeWaitMs = 50;  // how long a lone ESC waits for the rest of a key sequence
// Reads answered with ESC after the end of input before the run is ended as a read error; a
// screen that ignores ESC would otherwise ask for a key for ever.
constexpr int kReadsPastEndLimit = 100;
// Rounds in a row in which the terminal said it had input but curses gave no key at all; far
// more than keys without a PC code could explain, so the terminal is taken to have gone (it
// would read as "ready, nothing there" for ever).
constexpr int kEmptyReadLimit = 1000;

struct Keyboard {
    bool scripted = false;
    std::deque<uint16_t> keys;  // decoded, not yet read
    KeyDecoder decoder;         // bytes of standard input not yet whole keys
    int pendingScan = -1;       // second half of an extended key ReadKey has begun
    bool endOfInput = false;
    int readsPastEnd = 0;
    int emptyReads = 0;
    bool ttyPrepared = false;
};

Keyboard g_kb;
termios g_savedStdin{};

void RestoreStdin() {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedStdin);
}

// A terminal on standard input without the local screen: its line editing and echo are
// turned off so that each key arrives as typed, and turned back on at the end.
void PrepareStdinTerminal() {
    if (g_kb.ttyPrepared) return;
    g_kb.ttyPrepared = true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_savedStdin) != 0) return;
    termios raw = g_savedStdin;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) std::atexit(RestoreStdin);
}

void TakeDecoded() {
    while (auto key = g_kb.decoder.Next()) g_kb.keys.push_back(*key);
}

// Waits up to waitMs (-1: for ever) for standard input to be readable or the wake-up to
// ring (a signal, a resized terminal). True when the terminal has something.
bool WaitStdin(int waitMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const int ready = poll(fds, waitMs == 0 ? 1 : 2, waitMs);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWake();
    return ready > 0 && fds[0].revents != 0;
}

// Waits up to waitMs (-1: for ever) for standard input to be readable, then takes what is
// there. False when nothing came in time.
bool ReadStdin(int waitMs) {
    if (!WaitStdin(waitMs)) return false;
    char bytes[256];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
        g_kb.endOfInput = true;
        g_kb.decoder.Finish();
    } else {
        g_kb.decoder.Feed(std::string_view(bytes, static_cast<size_t>(n)),
                          std::chrono::steady_clock::now());
    }
    TakeDecoded();
    return true;
}

// One round of the terminal through curses, waiting up to waitMs. curses is asked only once
// the terminal has sent something, and then until it has no key left, so nothing is ever
// kept in its own buffer while this waits in the kernel; an idle poll costs one system call.
void ReadCurses(int waitMs) {
    if (!WaitStdin(waitMs)) return;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    poll(&fd, 1, 0);
    // A terminal hangs up only when it has gone; what it still held is of no use then.
    if ((fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        g_kb.endOfInput = true;
        return;
    }
    bool any = false;
    uint16_t key = 0;
    int got;
    while ((got = ScreenReadKey(any ? 0 : kEscapeWaitMs, key)) == 1) {
        g_kb.keys.push_back(key);
        any = true;
    }
    if (any)
        g_kb.emptyReads = 0;
    else if (got < 0 || ++g_kb.emptyReads >= kEmptyReadLimit)
        g_kb.endOfInput = true;
}

// Tries to have at least one key waiting, waiting up to waitMs (-1: for ever) for one.
bool Fill(int waitMs) {
    if (!g_kb.keys.empty()) return true;
    if (g_kb.scripted) return false;
    if (waitMs != 0) RefreshLocalScreen();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!g_kb.keys.empty()) return true;
        if (g_kb.endOfInput) return false;
        int slice = -1;
        if (waitMs >= 0) {
            const auto spent =
                std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)
                    .count();
            slice = waitMs - static_cast<int>(spent);
            if (slice < 0) slice = 0;
        }
        if (ScreenReadsKeys()) {
            ReadCurses(slice);
        } else {
            PrepareStdinTerminal();
            if (g_kb.decoder.Incomplete()) {
                // An ESC (or a sequence begun) waits for the rest until a moment after it
                // arrived, even in a KeyPressed that otherwise never waits; one that has
                // been waiting longer is a key at once.
                const auto since = std::chrono::steady_clock::now() - g_kb.decoder.PendingSince();
                const auto left =
                    kEscapeWaitMs - std::chrono::duration_cast<milliseconds>(since).count();
                if (left <= 0 || !ReadStdin(static_cast<int>(left))) {
                    g_kb.decoder.Finish();
                    TakeDecoded();
                }
                continue;
            }
            ReadStdin(slice);
        }
        if (!g_kb.keys.empty()) return true;
        PollTerminationSignal();
        if (waitMs >= 0 && slice == 0 && !g_kb.decoder.Incomplete()) return false;
        RefreshLocalScreen();  // a resized terminal is drawn again while the key is awaited
    }
}

// The next key word, or ESC once the input has ended (see keyboard.h).
uint16_t NextKey() {
    if (!Fill(-1)) {
        if (++g_kb.readsPastEnd > kReadsPastEndLimit)
            RunTimeError(kIoReadError, "reading", "the keyboard");
        return kKeyEsc;
    }
    uint16_t key = g_kb.keys.front();
    g_kb.keys.pop_front();
    return key;
}

}  // namespace

bool KeyboardInputEnded() {
    return !g_kb.scripted && g_kb.pendingScan < 0 && g_kb.keys.empty() && g_kb.endOfInput;
}

bool KeyPressed() {
    if (g_kb.pendingScan >= 0) {
        NoteKeyboardPoll(true);
        return true;
    }
    ScreenService(std::chrono::steady_clock::now());
    const bool pressed = Fill(0);
    NoteKeyboardPoll(pressed);
    return pressed;
}

namespace {

int KeyboardWaitFd() {
    return g_kb.scripted || g_kb.endOfInput ? -1 : STDIN_FILENO;
}

// A waiting Delay watches standard input while the keyboard reads it.
[[maybe_unused]] const bool g_waitFdHandedIn = (SetKeyboardWaitFd(KeyboardWaitFd), true);

}  // namespace

uint8_t ReadKey() {
    if (g_kb.pendingScan >= 0) {
        const auto scan = static_cast<uint8_t>(g_kb.pendingScan);
        g_kb.pendingScan = -1;
        return scan;
    }
    const uint16_t key = NextKey();
    const auto ch = static_cast<uint8_t>(key & 0xFF);
    if (ch == 0) g_kb.pendingScan = key >> 8;
    return ch;
}

uint16_t ReadKeyFull() {
    if (g_kb.pendingScan >= 0) {
        const auto key = static_cast<uint16_t>(g_kb.pendingScan << 8);
        g_kb.pendingScan = -1;
        return key;
    }
    return NextKey();
}

void KeysFromProcessOnly() {
    g_kb.scripted = true;
}

void HandInKeyBytes(std::string_view bytes) {
    g_kb.decoder.Feed(bytes);
    g_kb.decoder.Finish();
    TakeDecoded();
    NotifyWake();
}

void HandInKey(uint16_t key) {
    g_kb.keys.push_back(key);
    NotifyWake();
}

void ForgetKeys() {
    g_kb.keys.clear();
    g_kb.decoder = KeyDecoder{};
    g_kb.pendingScan = -1;
    g_kb.endOfInput = false;
    g_kb.readsPastEnd = 0;
    g_kb.emptyReads = 0;
}
