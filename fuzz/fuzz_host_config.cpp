// VRDXHOST.CFG is written by hand; the parser must take any bytes without harm and keep its
// answers inside what the settings can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    HostConfig config = HostConfig::Parse(text, &problems);
    // Every setting can be asked for; out-of-range ports answer empty.
    for (int port = 0; port <= 5; ++port) {
        std::string device = config.ComDevice(port);
        if ((port < 1 || port > 4) && !device.empty()) std::abort();
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (config.DriveDirectory(letter) != config.DriveDirectory(static_cast<char>(letter + 32)))
            std::abort();
    }
    (void)config.Share();
    // Parsing without a problem list must give the same settings.
    HostConfig again = HostConfig::Parse(text);
    for (int port = 1; port <= 4; ++port)
        if (again.ComDevice(port) != config.ComDevice(port)) std::abort();
    return 0;
}
