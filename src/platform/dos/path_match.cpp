// The host's side of names: one directory's entry for a name told apart only by case, the
// current and start directories, and the joining and splitting of native paths. The resolver
// (paths.cpp) and the host settings (host_config.cpp) both stand on these.
#include "platform/dos/path_match.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos/dos_error.h"

namespace {

std::string g_startDirectory;
bool g_startCaptured = false;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string MatchInDirectory(const std::string& dir, std::string_view name) {
    const std::string base = dir.empty() ? std::string(".") : dir;
    struct stat st;
    if (lstat(JoinPath(base, name).c_str(), &st) == 0) return std::string(name);
    DIR* d = opendir(base.c_str());
    if (!d) return {};
    std::string best;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (!SameIgnoringCase(entry, name)) continue;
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
        if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return kDosPathNotFound;
        return kDosFileNotFound;
    }
    return DosErrorFromErrno(err);
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return WithoutTrailingSeparator(buf.data());
}

std::string StartDirectoryPath() {
    if (!g_startCaptured) {
        g_startDirectory = CurrentDirectory();
        g_startCaptured = true;
    }
    return g_startDirectory;
}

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

void SetStartDirectoryPath(std::string path) {
    g_startDirectory = std::move(path);
    g_startCaptured = true;
}
