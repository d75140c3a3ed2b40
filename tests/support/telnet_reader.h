// A Telnet reader of the tests' own, written apart from the programs' codec so that a fault
// in that codec cannot hide itself: whole units are taken from the front of what has
// arrived, and an incomplete one waits for the next read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_telnet {

struct TelnetReader {
    std::function<void(uint8_t)> onData;
    std::function<void(uint8_t verb, uint8_t option)> onCommand;
    // the option byte first, then its parameters with doubled IACs undone
    std::function<void(const std::vector<uint8_t>&)> onSubnegotiation;

    void Feed(const void* bytes, size_t size) {
        pending_.append(static_cast<const char*>(bytes), size);
        size_t used = 0;
        while (used < pending_.size()) {
            const size_t unit = TakeUnit(used);
            if (unit == 0) break;
            used += unit;
        }
        pending_.erase(0, used);
    }

private:
    uint8_t At(size_t i) const { return uint8_t(pending_[i]); }

    // The length of the unit at from, once it is whole; 0 while it is not.
    size_t TakeUnit(size_t from) {
        const size_t left = pending_.size() - from;
        if (At(from) != 255) {
            if (onData) onData(At(from));
            return 1;
        }
        if (left < 2) return 0;
        const uint8_t verb = At(from + 1);
        if (verb == 255) {
            if (onData) onData(255);
            return 2;
        }
        if (verb >= 251) {
            if (left < 3) return 0;
            if (onCommand) onCommand(verb, At(from + 2));
            return 3;
        }
        if (verb != 250) return 2;  // NOP, GA and the like
        std::vector<uint8_t> body;
        for (size_t i = from + 2; i + 1 < pending_.size(); ++i) {
            if (At(i) != 255) {
                body.push_back(At(i));
            } else if (At(i + 1) == 255) {
                body.push_back(255);
                ++i;
            } else {
                if (onSubnegotiation) onSubnegotiation(body);
                return i + 2 - from;
            }
        }
        return 0;
    }

    std::string pending_;
};

}  // namespace testing_telnet
