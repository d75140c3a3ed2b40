// The name resolver and the start directory. DOS names reach the host through ResolvePath,
// which walks the name one component at a time and picks the entry DOS would have opened: the
// file system here tells case apart, DOS did not, and the setup utility upper-cases paths.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos_error.h"
#include "platform/host_config.h"
#include "platform/host_diagnostic.h"
#include "platform/path_match.h"

namespace {

// Turns DOS names into host paths and keeps the start directory. ResolvePath splits a name, asks
// MatchInDirectory for the real spelling of each component and rebuilds the path with JoinPath;
// ChangeDirectory goes through it before calling the host. The start directory is cached in the
// two variables here, taken on first use or when CaptureStartDirectory is called. Wildcard
// matching and the DOS error for a failed path stand beside this and use the same ASCII case
// folding or path splitting.
std::string g_startDirectory;
bool g_startCaptured = false;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Stops at one character, so the root stays "/".
std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// Only A to Z are folded; bytes outside ASCII must be identical.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string MatchInDirectory(const std::string& dir, std::string_view name) {
    const std::string base = dir.empty() ? std::string(".") : dir;
    struct stat st;
    // lstat does not follow links, so a link whose target is missing still counts as an existing
    // entry.
    if (lstat(JoinPath(base, name).c_str(), &st) == 0) return std::string(name);
    // A directory that cannot be read gives the same empty answer as one without a match.
    DIR* d = opendir(base.c_str());
    if (!d) return {};
    std::string best;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (!SameIgnoringCase(entry, name)) continue;
        // readdir promises no order, so the lowest name is kept to make the choice repeatable: for
        // "readme", "README" wins over "Readme" because 'E' sorts before 'e'.
        if (!found || entry < best) {
            best = std::string(entry);
            found = true;
        }
    }
    closedir(d);
    return best;
}

std::string NativeDirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

uint16_t DosErrorForPath(int err, const std::string& path) {
    if (err == ENOENT) {
        NoteSystemError(err);  // the other errors are noted by DosErrorFromErrno
        std::string dir = NativeDirectoryOf(path);
        struct stat st;
        // An empty directory part means the current directory, which is taken as present. For
        // "/bbs/data/x", a missing "/bbs/data" gives path not found; if it exists, file not found.
        if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return kDosPathNotFound;
        return kDosFileNotFound;
    }
    return DosErrorFromErrno(err);
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // Only a short buffer is worth another try with twice the size; any other failure, such as
        // a removed directory, falls back to ".".
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return WithoutTrailingSeparator(buf.data());
}

// The first call fixes the answer, so a chdir made before it counts and one made after it does
// not.
std::string StartDirectoryPath() {
    if (!g_startCaptured) {
        g_startDirectory = CurrentDirectory();
        g_startCaptured = true;
    }
    return g_startDirectory;
}

void CaptureStartDirectory() {
    g_startDirectory = CurrentDirectory();
    g_startCaptured = true;
    ForgetHostConfig();
}

uint16_t ChangeDirectory(std::string_view dosName) {
    std::string path = ResolvePath(dosName);
    if (chdir(path.c_str()) == 0) return kDosOk;
    int err = errno;
    // The target is itself a directory, so a missing last component is a missing path here, where
    // DosErrorForPath would say file not found.
    return err == ENOENT ? kDosPathNotFound : DosErrorFromErrno(err);
}

// When both sides bring a separator one is dropped, so "a/" and "/b" give "a/b". An empty side
// returns the other unchanged, which keeps a relative name relative.
std::string JoinPath(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (name.empty()) return std::string(dir);
    bool dirEnds = IsSeparator(dir.back());
    bool nameStarts = IsSeparator(name.front());
    std::string out(dir);
    if (dirEnds && nameStarts)
        out.append(name.substr(1));
    else if (dirEnds || nameStarts)
        out.append(name);
    else
        out.append("/").append(name);
    return out;
}

// With drive C at "/srv", "C:\BBS\USER.LST" starts as "/srv" with "/BBS/USER.LST" left to walk; if
// the disk holds "bbs" and "user.lst", the result is "/srv/bbs/user.lst".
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
    // Noted now because the walk drops empty components, and with them a closing separator.
    const bool trailingSeparator = !rest.empty() && rest.back() == '/';

    bool matching = true;  // stops at the first component that is not there
    std::size_t pos = 0;
    // The last component sets pos to one past the size, which ends the loop; an empty rest makes a
    // single pass that adds nothing.
    while (pos <= rest.size()) {
        std::size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view component = rest.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        std::string chosen(component);
        // ".." is kept for the host to interpret and never looked up. After a failed match the
        // remaining components are joined as written, since there is no directory to search.
        if (component != ".." && matching) {
            std::string match = MatchInDirectory(current, component);
            if (match.empty())
                matching = false;
            else
                chosen = match;
        }
        current = JoinPath(current, chosen);
    }
    // An empty name or a plain "." leaves nothing behind, and the caller still gets a usable path.
    if (current.empty()) current = ".";
    if (trailingSeparator && current.back() != '/') current.push_back('/');
    return current;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // DOS lets "NAME.*" (and so "*.*") match a name that has no extension at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);

    // Remembers only the latest star and where its match began; on a mismatch that star takes one
    // more character and matching resumes after it. "*.LST" on "A.B.LST" first tries the dot after
    // A, fails at B, then succeeds from the second dot.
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
    // The name is used up, so anything but stars left in the pattern is a mismatch: "A?" does not
    // match "A".
    return p == pattern.size();
}
