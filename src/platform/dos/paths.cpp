// The name resolver and the start directory. DOS names reach the host through ResolvePath,
// which walks the name one component at a time and picks the entry DOS would have opened: the
// file system here tells case apart, DOS did not, and the setup utility upper-cases paths.
#include "platform/dos/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/host_config.h"
#include "platform/dos/path_match.h"

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void CaptureStartDirectory() {
    SetStartDirectoryPath(CurrentDirectory());
    ForgetHostConfig();
}

uint16_t ChangeDirectory(std::string_view dosName) {
    std::string path = ResolvePath(dosName);
    if (chdir(path.c_str()) == 0) return kDosOk;
    int err = errno;
    return err == ENOENT ? kDosPathNotFound : DosErrorFromErrno(err);
}

std::string ResolvePath(std::string_view dosName) {
    std::string name(dosName);
    for (char& c : name)
        if (c == '\\') c = '/';

    std::string current;  // what has been resolved so far; empty: the current directory
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0])) {
        // "X:\rest" and "X:rest" both start at the drive's directory: the host keeps no
        // current directory per drive.
        current = Host().DriveDirectory(name[0]);
        if (current.empty()) current = "/";
        rest = std::string_view(name).substr(2);
    } else if (!name.empty() && name[0] == '/') {
        current = "/";
        rest = std::string_view(name).substr(1);
    }
    const bool trailingSeparator = !rest.empty() && rest.back() == '/';

    bool matching = true;  // stops at the first component that is not there
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view component = rest.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        std::string chosen(component);
        if (component != ".." && matching) {
            std::string match = MatchInDirectory(current, component);
            if (match.empty())
                matching = false;
            else
                chosen = match;
        }
        current = JoinPath(current, chosen);
    }
    if (current.empty()) current = ".";
    if (trailingSeparator && current.back() != '/') current.push_back('/');
    return current;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // DOS lets "NAME.*" (and so "*.*") match a name that has no extension at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);

    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
