// VRDXHOST.CFG: the wiring of this machine. Read once, on first use, from the start
// directory; a line that cannot be understood is shown on the local screen and skipped, so a
// typing error never stops a caller's run.
#include "platform/dos/host_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>

#include "platform/dos/path_match.h"

namespace {

std::optional<HostConfig> g_host;
bool g_loading = false;
void (*g_showProblem)(std::string_view line) = nullptr;

// The settings file's lines as the DOS text reader gives them (files.h), joined with LF: up
// to a Ctrl-Z, LF or CR LF ending a line, each line cut at 255 characters. False when the
// file cannot be opened. Read here, below the file services, which stand on these settings.
bool ReadSettingsText(const std::string& path, std::string& text) {
    constexpr std::size_t kMaxLine = 255;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        text.append(line.substr(0, kMaxLine)).append("\n");
        start = end + 1;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

HostConfig::HostConfig() {
    for (int i = 0; i < 4; ++i) com_[i] = "/dev/ttyS" + std::to_string(i);
    drives_.fill("/");
}

std::string HostConfig::ComDevice(int port) const {
    if (port < 1 || port > 4) return {};
    return com_[port - 1];
}

std::string HostConfig::DriveDirectory(char letter) const {
    if (!IsLetter(letter)) return "/";
    return drives_[Upper(letter) - 'A'];
}

std::string HostConfig::ComDeviceOrigin(int port) const {
    if (port < 1 || port > 4) return {};
    const std::string key = "COM" + std::to_string(port);
    if (comLine_[port - 1] > 0)
        return "set in " + std::string(kHostConfigName) + " line " +
               std::to_string(comLine_[port - 1]);
    if (com_[port - 1] == HostConfig().com_[port - 1])
        return "the default; " + key + "= in " + std::string(kHostConfigName) + " sets it";
    return "set for " + key;
}

void HostConfig::SetComDevice(int port, std::string device, int line) {
    if (port < 1 || port > 4) return;
    com_[port - 1] = std::move(device);
    comLine_[port - 1] = line;
}

void HostConfig::SetDriveDirectory(char letter, std::string directory) {
    if (IsLetter(letter)) drives_[Upper(letter) - 'A'] = std::move(directory);
}

HostConfig HostConfig::Parse(std::string_view text, std::vector<std::string>* problems) {
    HostConfig config;
    int lineNumber = 0;
    auto complain = [&](std::string_view why, std::string_view line) {
        if (problems)
            problems->push_back(std::string(kHostConfigName) + " line " +
                                std::to_string(lineNumber) + ": " + std::string(why) +
                                ", ignored: " + std::string(line));
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            complain("no \"=\"", line);
            continue;
        }
        std::string key;
        for (char c : Trim(line.substr(0, eq))) key.push_back(Upper(c));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.size() == 4 && key.compare(0, 3, "COM") == 0 && key[3] >= '1' && key[3] <= '4') {
            if (value.empty())
                complain("empty device", line);
            else
                config.SetComDevice(key[3] - '0', std::string(value), lineNumber);
        } else if (key.size() == 7 && key.compare(0, 6, "DRIVE.") == 0 && IsLetter(key[6])) {
            if (value.empty())
                complain("empty directory", line);
            else
                config.SetDriveDirectory(key[6], std::string(value));
        } else if (key == "SHARE") {
            std::string v;
            for (char c : value) v.push_back(Upper(c));
            if (v == "YES")
                config.SetShare(true);
            else if (v == "NO")
                config.SetShare(false);
            else
                complain("SHARE must be yes or no", line);
        } else {
            complain("unknown key", line);
        }
    }
    return config;
}

const HostConfig& Host() {
    if (g_host) return *g_host;
    static const HostConfig kDefaults;
    if (g_loading) return kDefaults;  // the file's own name is being resolved
    g_loading = true;
    HostConfig loaded;
    std::string dir = StartDirectoryPath();
    std::string match = MatchInDirectory(dir, kHostConfigName);
    if (!match.empty()) {
        // Kept whole, lines and all, so each problem can name its line.
        std::string text;
        if (ReadSettingsText(JoinPath(dir, match), text)) {
            std::vector<std::string> problems;
            loaded = HostConfig::Parse(text, &problems);
            if (g_showProblem)
                for (const auto& p : problems) g_showProblem(p);
        }
    }
    g_host = loaded;
    g_loading = false;
    return *g_host;
}

// A test hook (platform/testing/hooks.h).
void UseHostConfig(const HostConfig& config) {
    g_host = config;
}

void ForgetHostConfig() {
    g_host.reset();
}

void SetHostConfigProblemSink(void (*show)(std::string_view line)) {
    g_showProblem = show;
}
