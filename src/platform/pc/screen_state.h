// The local screen's state, shared by the parts of the renderer: the drawing
// (screen_drawing.cpp), the terminal's restore (screen_restore.cpp), the transcript
// (screen_transcript.cpp) and the attach, the waits and the keys (renderer.cpp). For those
// files only; everything else uses renderer.h.
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <string>
#include <thread>

#include "platform/host/timing.h"  // ScreenClock
#include "platform/pc/video.h"

// The ANSI colour number of each PC colour (PC: blue 1, red 4; ANSI: red 1, blue 4).
inline constexpr short kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class ColourModel { None, Eight, Sixteen };

struct CursorLook {
    int x = 0, y = 0;  // 0-based screen position
    int visibility = -1;
    bool operator==(const CursorLook&) const = default;
};

// The screen as the renderer holds it: what the terminal shows, how it draws, and what the
// restore needs.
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

// The one screen of the process (renderer.cpp).
extern Renderer g_screen;
