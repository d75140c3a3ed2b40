// The modem's log lines.
#include "modemsim/event_log.h"

namespace modemsim {

// Stamps a line with the elapsed seconds and flushes it at once, under a lock; without an output
// it does nothing.
void EventLog::Line(const std::string& text) {
    if (!out_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::lock_guard lock(mutex_);
    std::fprintf(out_, "modemsim [%9.3f] %s\n", seconds, text.c_str());
    std::fflush(out_);
}

}  // namespace modemsim
