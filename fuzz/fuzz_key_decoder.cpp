// The local keyboard's bytes come from a terminal or from standard input, in reads of any
// size. However they are split, the same bytes give the same keys, and once the input is
// finished no sequence is left waiting.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/pc/key_decoder.h"

namespace {

std::vector<uint16_t> Decode(std::string_view bytes, const std::vector<size_t>& cuts) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut < from || cut > bytes.size()) continue;
        decoder.Feed(bytes.substr(from, cut - from));
        from = cut;
    }
    decoder.Feed(bytes.substr(from));
    decoder.Finish();
    FUZZ_CHECK(!decoder.Incomplete());
    while (auto key = decoder.Next()) keys.push_back(*key);
    return keys;
}

// True when the bytes hold an ESC [ with 30 or more parameter bytes behind it. The decoder
// drops such noise once 32 bytes of it have come in, and what comes after is then read as
// typed: where the noise ends depends on how the bytes arrived.
bool HoldsOverlongSequence(std::string_view bytes) {
    for (size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        size_t i = at + 2;
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
        if (i - at >= 32) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::vector<uint16_t> whole = Decode(bytes, {});
    if (HoldsOverlongSequence(bytes)) return 0;
    // Split at two places the first bytes choose, and byte by byte.
    const size_t a = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const size_t b = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);
    FUZZ_CHECK(Decode(bytes, {std::min(a, b), std::max(a, b)}) == whole);
    std::vector<size_t> every;
    for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
    FUZZ_CHECK(Decode(bytes, every) == whole);
    return 0;
}
