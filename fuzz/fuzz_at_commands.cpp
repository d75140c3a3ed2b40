// The simulated modem's command interpreter reads whatever the door (or a person on the
// terminal port) types. Every command line must end in a reply, leave the settings inside
// their ranges, and format its replies without harm.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modemsim/at_commands.h"

using namespace modemsim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModemSettings settings = FactorySettings();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // One command line per CR, as the modem reads them.
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\r', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        const CommandEffect effect = RunCommandLine(settings, line);
        FUZZ_CHECK(effect.final == Result::Ok || effect.final == Result::Error);
        FUZZ_CHECK(settings.extended >= 0 && settings.extended <= 4);
        FUZZ_CHECK(settings.speaker >= 0 && settings.speaker <= 3);
        FUZZ_CHECK(settings.volume >= 0 && settings.volume <= 3);
        FUZZ_CHECK(settings.carrierMode >= 0 && settings.carrierMode <= 1);
        FUZZ_CHECK(settings.dtrMode >= 0 && settings.dtrMode <= 3);
        for (const std::string& info : effect.info) (void)FormatInfo(settings, info);
        std::string reply = FormatReply(settings, Reply{effect.final, 0});
        if (settings.quiet) FUZZ_CHECK(reply.empty());
        if (effect.dial) {
            for (int r = 0; r <= static_cast<int>(Result::Voice); ++r) {
                const Reply answer{static_cast<Result>(r), static_cast<unsigned>(size * 300)};
                (void)FormatReply(settings, answer);
                (void)NumericCode(answer);
            }
        }
        start = end + 1;
    }
    return 0;
}
