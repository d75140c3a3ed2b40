// The line notices: a queue under one lock. It is small by nature (an outage gives two
// notices), and bounded all the same, so a line that flaps cannot fill memory.
#include "platform/host/line_notices.h"

#include <deque>
#include <mutex>

#include "platform/host/wake.h"

namespace {

constexpr size_t kMaxNotices = 64;

std::mutex g_mutex;
std::deque<std::string> g_notices;
std::string g_warning;

}  // namespace

void PostLineNotice(std::string text) {
    {
        std::lock_guard lock(g_mutex);
        if (g_notices.size() >= kMaxNotices) g_notices.pop_front();
        g_notices.push_back(std::move(text));
    }
    NotifyWake();
}

std::vector<std::string> TakeLineNotices() {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> taken(g_notices.begin(), g_notices.end());
    g_notices.clear();
    return taken;
}

void NoteLineWarning(std::string where, std::string seen) {
    std::lock_guard lock(g_mutex);
    g_warning = std::move(where) + ": " + std::move(seen);
}

std::string LastLineWarning() {
    std::lock_guard lock(g_mutex);
    return g_warning;
}
