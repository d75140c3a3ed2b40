// The buffers a peer fills: a Telnet stream of any shape never makes the decoder keep more
// than one bounded subnegotiation, and a line that delivers faster than the chip is read never
// makes the queue behind RBR pass its bound. The purge empties that queue.
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/host/telnet_codec.h"
#include "platform/pc/uart.h"
#include "platform/testing/hooks.h"
#include "support/test_line.h"

namespace {

void DecodeInChunks(const uint8_t* data, size_t size) {
    telnet::Decoder decoder;
    size_t dataBytes = 0;
    decoder.onData = [&](uint8_t) { ++dataBytes; };
    decoder.onCommand = [](uint8_t, uint8_t) {};
    decoder.onSubnegotiation = [](uint8_t, const std::vector<uint8_t>& payload) {
        // The option byte and its payload together stay within the bound.
        FUZZ_CHECK(payload.size() + 1 <= telnet::kMaxSubnegotiation);
    };
    // The first byte picks the read size, so framing is split at every place.
    const size_t chunk = size > 0 ? size_t(data[0] % 17) + 1 : 1;
    for (size_t at = 0; at < size; at += chunk) decoder.Feed(data + at, std::min(chunk, size - at));
    FUZZ_CHECK(dataBytes <= size);
}

void FloodTheChip(const uint8_t* data, size_t size) {
    if (size == 0) return;
    auto line = std::make_shared<TestLine>();
    AttachTestLine(1, line);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // More than the bound in all, nobody reading RBR.
    for (size_t fed = 0; fed <= kReceiveQueueLimit + 1; fed += size) {
        line->Feed(bytes);
        FUZZ_CHECK(ReceiveQueueLength(1) <= kReceiveQueueLimit);
    }
    PurgeReceiveQueue(1);
    FUZZ_CHECK(ReceiveQueueLength(1) == 0);
    DetachComChip(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return -1;
    DecodeInChunks(data, size);
    FloodTheChip(data, size);
    return 0;
}
