// The text-code expander fills user and board data into SysOp screens and mail. The records
// come from files the door does not control, so any record and any line must give a line of
// at most 255 characters, and a line feed whenever there is room for one.
#include <cstring>

#include "fuzz_support.h"
#include "platform/testing/hooks.h"
#include "terminal/display_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FreshRun();
    // The line runs up to the first NUL; the bytes behind it are the user record, then the
    // status record, then the door's phone fields (zero where the input ends).
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t lineSize = nul ? static_cast<size_t>(nul - data) : size;
    const std::string_view line(reinterpret_cast<const char*>(data), lineSize);
    size_t at = nul ? lineSize + 1 : size;
    auto fill = [&](auto& record) {
        const size_t n = std::min(sizeof record, size - at);
        std::memcpy(reinterpret_cast<uint8_t*>(&record), data + at, n);
        at += n;
    };
    DoorState& door = Door();
    fill(door.Caller);
    fill(door.Status);
    fill(door.Phone);
    fill(door.TrashcanMatchName);
    // Enough keys for every pause the line may ask for.
    for (int i = 0; i < 4; ++i) QueueKey(KeyWordForChar(' '));
    door.TypedPasswordLength = static_cast<uint8_t>(lineSize % 20);

    std::string out;
    const int code = fuzzing::RunBody([&] { out = ExpandMacros(line); });
    if (code == 0) {
        FUZZ_CHECK(out.size() <= 255);
        FUZZ_CHECK(out.size() == 255 || (!out.empty() && out.back() == '\n'));
    }
    ClearKeyboard();
    return 0;
}
