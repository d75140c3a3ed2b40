// The transcript of the local screen for a run without a terminal (and the tests' capture).
#include "platform/pc/screen_transcript.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/screen_state.h"

namespace {

constexpr auto kTranscriptFlushInterval = std::chrono::milliseconds(50);

std::string* g_capture = nullptr;
bool g_transcriptDirty = false;
// Where the transcript stands: inside a line (something written since its last LF), and
// whether that line's last byte is a CR.
bool g_transcriptLineOpen = false;
bool g_transcriptAfterCr = false;
ScreenClock::time_point g_lastTranscriptFlush{};

}  // namespace

// A test hook (platform/testing/hooks.h).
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

// The transcript has one kind of line end, CR LF: a CR is held back until what follows it
// shows what it was. With a LF it is the line's end; before more text (a line written over
// on the screen) it ends the line as well, so no bare CR reaches the transcript.
void ScreenConsoleByte(uint8_t c) {
    if (!TranscriptWanted()) return;
    if (c == 13) {
        g_transcriptAfterCr = g_transcriptLineOpen;
        return;
    }
    std::string& out = g_capture != nullptr ? *g_capture : t_transcript;
    if (c == 10) {
        out += "\r\n";
    } else {
        if (g_transcriptAfterCr) out += "\r\n";
        if (c == 7 || c == 8 || (c >= 0x20 && c < 0x7F))
            out += static_cast<char>(c);  // control functions, and ASCII, its own UTF-8
        else
            AppendCp437Utf8(out, c);
    }
    if (c == 10) {
        g_transcriptLineOpen = false;
    } else if (c != 7) {
        g_transcriptLineOpen = true;
    }
    g_transcriptAfterCr = false;
}

void ScreenConsoleNewRow() {
    if (!TranscriptWanted() || !g_transcriptLineOpen) return;
    WriteTranscript("\r\n");
    g_transcriptLineOpen = false;
    g_transcriptAfterCr = false;
}

void FlushTranscriptWhenDue(ScreenClock::time_point now, ScreenClock::time_point until) {
    if (g_transcriptDirty && (now - g_lastTranscriptFlush >= kTranscriptFlushInterval ||
                              until - now >= kTranscriptFlushInterval)) {
        std::fflush(stdout);
        g_transcriptDirty = false;
        g_lastTranscriptFlush = now;
    }
}

ScreenClock::time_point TranscriptDue() {
    return g_transcriptDirty ? g_lastTranscriptFlush + kTranscriptFlushInterval
                             : ScreenClock::time_point::max();
}

void FlushTranscript() {
    if (g_transcriptDirty && g_capture == nullptr) {
        std::fflush(stdout);
        g_transcriptDirty = false;
    }
}

void EndTranscript() {
    if (g_capture != nullptr) return;
    if (g_transcriptLineOpen) std::fputs("\r\n", stdout);
    g_transcriptLineOpen = g_transcriptAfterCr = false;
    std::fflush(stdout);
}
