// What every fuzz target shares: a scratch start directory that is made current once per
// process, a console whose text goes nowhere, a keyboard without keys, a clock that every
// wait moves on instead of sleeping, the door's state back at its presets, and the lines of a
// text file as the door reads them.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/host_config.h"
#include "platform/dos/paths.h"
#include "platform/host/timing.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"
#include "platform/testing/hooks.h"
#include "run/door_state.h"
#include "terminal/ansi.h"
#include "terminal/terminal_state.h"

namespace fuzzing {

// Stops the run with a message when an invariant does not hold: libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The scratch directory, made once inside the directory the target was started in, and
// removed when the process ends normally; the process works inside it.
inline const std::string& ScratchDirectory() {
    // Kept for the whole process: the exit procedure below still needs it.
    static const std::string* dir = [] {
        auto* path =
            new std::string(std::filesystem::current_path().string() + "/vrdx-fuzz-XXXXXX");
        if (mkdtemp(path->data()) == nullptr) std::abort();
        if (chdir(path->c_str()) != 0) std::abort();
        CaptureStartDirectory();
        return path;
    }();
    static const bool cleanup = std::atexit([] {
                                    std::error_code ec;
                                    std::filesystem::remove_all(*dir, ec);
                                }) == 0;
    (void)cleanup;
    return *dir;
}

inline std::string& Transcript() {
    static std::string text;
    return text;
}

// Puts the machine and the door back as at program start, before every input.
inline void FreshRun() {
    ScratchDirectory();
    ResetPlatformRunState();
    HostConfig host;
    host.SetShare(false);
    UseHostConfig(host);
    Transcript().clear();
    SetTranscriptCapture(&Transcript());
    ResetTerminalState();
    SetTestClock(DosDateTime{1993, 1, 5, 2, 9, 30, 0, 0});
    SetDelayHook([](unsigned ms) { AdvanceClock(ms); });
    ResetDoorState();
    Door().StartDirectory = ScratchDirectory();
    PresetDoorState();
    Door().LocalConsole = true;
    Door().Baud = 0;
    Door().ComPortNumber = 0;
}

// Writes bytes to name inside the scratch directory, replacing what was there.
inline void WriteScratchFile(std::string_view name, const uint8_t* data, size_t size) {
    const std::string path = ScratchDirectory() + "/" + std::string(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

inline void RemoveScratchFile(std::string_view name) {
    std::remove((ScratchDirectory() + "/" + std::string(name)).c_str());
}

// The lines a reader of the door's text files sees in the file; none when it cannot be opened.
inline std::vector<std::string> ReadLines(const std::string& name) {
    std::vector<std::string> lines;
    TextReader reader;
    if (reader.Open(name) != kDosOk) return lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    reader.Close();
    return lines;
}

// Runs body as a program run (a Halt ends it there) and gives its exit code.
template <typename Body>
int RunBody(Body body) {
    return RunProgram([&] { body(); });
}

}  // namespace fuzzing
