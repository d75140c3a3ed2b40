// The local ANSI interpreter gets whatever the caller is sent, which includes SysOp screens
// and user data. Any byte stream must leave the cursor inside the window and the sequence
// buffer within its size.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FreshRun();
    Door().AnsiEnabled = true;
    // The first byte picks the window: the caller's rows, or the whole screen.
    if (size > 0 && (data[0] & 1)) Window(1, 3, 80, 23);
    for (size_t i = 0; i < size; ++i) {
        ShowLocalChar(static_cast<char>(data[i]));
        const int width = WindowRight() - WindowLeft() + 1;
        const int height = WindowBottom() - WindowTop() + 1;
        FUZZ_CHECK(WhereX() >= 1 && WhereX() <= width);
        FUZZ_CHECK(WhereY() >= 1 && WhereY() <= height);
        FUZZ_CHECK(LocalAnsiState().buffer.size() <= kAnsiBufferSize);
    }
    return 0;
}
