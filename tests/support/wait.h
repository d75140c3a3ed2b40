// Waiting for an event the test cannot be told about directly (a file appearing, a line in a
// log, a screen showing a text): the condition is looked at again every few milliseconds,
// sleeping in between, until it holds or a generous time-out runs out. The time-out only
// bounds a broken run; a passing test never waits for it.
#pragma once

#include <chrono>
#include <thread>

namespace support {

// Long enough for a loaded machine running the sanitizer build; a time-out fails the test.
inline constexpr std::chrono::seconds kPatience{60};

// True as soon as condition() holds; false when it still does not after timeout.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = kPatience,
               std::chrono::microseconds step = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace support
