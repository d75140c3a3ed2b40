// Inside the platform layer only: turns the bytes a terminal sends for its keys (VT100,
// xterm and Linux console sequences, UTF-8 text) into BIOS key words.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    // Adds bytes that arrived at arrived; every key they complete becomes available from Next.
    void Feed(std::string_view bytes, Clock::time_point arrived = {});
    // No more bytes are coming for now: an unfinished sequence is taken as it stands (its
    // ESC a lone ESC key, the rest as typed).
    void Finish();
    // True while the bytes fed so far end inside a sequence that more bytes could finish.
    bool Incomplete() const { return !pending_.empty(); }
    // When the first byte of that unfinished sequence arrived: a lone ESC is decided from
    // then, not from whenever the program next looks.
    Clock::time_point PendingSince() const { return pendingSince_; }
    // The next decoded key word.
    std::optional<uint16_t> Next();

private:
    // Decodes the key at the start of pending_; false when it needs more bytes.
    bool DecodeOne();
    void Emit(uint16_t key);

    std::string pending_;
    Clock::time_point pendingSince_{};
    std::deque<uint16_t> keys_;
    bool lastWasCr_ = false;  // an LF straight after a CR is the same Enter
};
