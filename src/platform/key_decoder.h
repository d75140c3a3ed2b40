// Inside the platform layer only: turns the bytes a terminal sends for its keys (VT100,
// xterm and Linux console sequences, UTF-8 text) into BIOS key words.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class KeyDecoder {
public:
    // Adds bytes; every key they complete becomes available from Next.
    void Feed(std::string_view bytes);
    // No more bytes are coming for now: an unfinished sequence is taken as it stands (its
    // ESC a lone ESC key, the rest as typed).
    void Finish();
    // True while the bytes fed so far end inside a sequence that more bytes could finish.
    bool Incomplete() const { return !pending_.empty(); }
    // The next decoded key word.
    std::optional<uint16_t> Next();

private:
    // Decodes the key at the start of pending_; false when it needs more bytes.
    bool DecodeOne();
    void Emit(uint16_t key);

    std::string pending_;
    std::deque<uint16_t> keys_;
    bool lastWasCr_ = false;  // an LF straight after a CR is the same Enter
};
