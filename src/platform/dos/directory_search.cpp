// Directory search on the host: the entries a DOS pattern names, what a name's entry is,
// and a program or file along the DOS search path. Names go through ResolvePath and are
// matched with case ignored, as DOS matches them.
#include "platform/dos/directory_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos/file_handles.h"
#include "platform/dos/host_config.h"
#include "platform/dos/host_diagnostic.h"
#include "platform/dos/path_match.h"
#include "platform/dos/paths.h"

namespace {

bool HasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// Splits a DOS or native pattern into its directory (resolved) and its last component.
void SplitPattern(std::string_view pattern, std::string& dir, std::string& last) {
    std::string p(pattern);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
        std::string dirPart = p.substr(0, slash + 1);
        last = p.substr(slash + 1);
        dir = ResolvePath(dirPart);
    } else if (p.size() >= 2 && p[1] == ':') {
        dir = ResolvePath(p.substr(0, 2) + "/");
        last = p.substr(2);
    } else {
        dir.assign(1, '.');
        last = p;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
}

DirEntry MakeEntry(const std::string& dir, const std::string& name, const struct stat& st) {
    DirEntry e;
    e.name = name;
    e.path = dir == "." ? name : JoinPath(dir, name);
    e.isDirectory = S_ISDIR(st.st_mode);
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return e;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DosResult FindFiles(std::string_view pattern, std::vector<DirEntry>& found) {
    found.clear();
    if (pattern.empty()) return kDosFileNotFound;
    std::string dir, last;
    SplitPattern(pattern, dir, last);
    // A search that finds nothing is a missing name to the host as well.
    if (!IsDirectory(dir)) {
        NoteSystemError(ENOENT);
        return kDosPathNotFound;
    }
    struct stat st;
    if (last.empty() || last == ".") {
        // A name ending in a separator: the directory itself.
        if (stat(dir.c_str(), &st) != 0) return kDosPathNotFound;
        DirEntry e = MakeEntry(NativeDirectoryOf(dir), dir, st);
        e.path = dir;
        found.push_back(e);
        return kDosOk;
    }
    if (!HasWildcard(last)) {
        std::string match = MatchInDirectory(dir, last);
        std::string path = match.empty() ? std::string() : JoinPath(dir, match);
        if (match.empty() || lstat(path.c_str(), &st) != 0) {
            NoteSystemError(ENOENT);
            return kDosFileNotFound;
        }
        if (S_ISLNK(st.st_mode)) stat(path.c_str(), &st);
        found.push_back(MakeEntry(dir, match, st));
        return kDosOk;
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
        return DosErrorFromErrno(errno) == kDosFileNotFound ? kDosPathNotFound
                                                            : DosErrorFromErrno(errno);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (WildcardMatch(last, n)) names.emplace_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string path = JoinPath(dir, n);
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
        found.push_back(MakeEntry(dir, n, st));
    }
    return found.empty() ? kDosNoMoreFiles : kDosOk;
}

DosResult SearchEntry(std::string_view name, DirEntry* entry) {
    std::vector<DirEntry> found;
    DosResult r = FindFiles(name, found);
    if (r == kDosOk && entry) *entry = found.front();
    return r;
}

bool WritableByOthers(std::string_view name) {
    struct stat info {};
    if (stat(ResolvePath(name).c_str(), &info) != 0) return false;
    return (info.st_mode & S_IWOTH) != 0;
}

DosResult GetFileSize(std::string_view name, uint64_t& size) {
    std::string path = ResolvePath(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return DosErrorForPath(errno, path);
    size = static_cast<uint64_t>(st.st_size);
    return kDosOk;
}

bool ShareInstalled() {
    return Host().Share();
}

namespace {

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs{CurrentDirectory()};
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    std::string_view rest(path);
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        dirs.push_back(dir.empty() ? CurrentDirectory() : std::string(dir));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

// The file name in dir (native), matched ignoring case; a bare program name must also be
// executable, since the host marks programs that way rather than by extension.
std::string FindIn(const std::string& dir, std::string_view fileName, bool needExecutable) {
    std::string match = MatchInDirectory(dir, fileName);
    if (match.empty()) return {};
    std::string path = JoinPath(dir, match);
    if (!IsRegularFile(path)) return {};
    if (needExecutable && access(path.c_str(), X_OK) != 0) return {};
    return path;
}

}  // namespace

std::string SearchPath(std::string_view fileName) {
    for (const auto& dir : SearchDirectories()) {
        std::string found = FindIn(dir, fileName, false);
        if (!found.empty()) return found;
    }
    return {};
}

std::string FindProgram(std::string_view name, std::string_view firstDirectory) {
    const std::string base(name);
    const std::string candidates[] = {base + ".COM", base + ".EXE", base};
    if (!firstDirectory.empty()) {
        std::string dir = ResolvePath(firstDirectory);
        for (const auto& c : candidates) {
            std::string found = FindIn(dir, c, &c == &candidates[2]);
            if (!found.empty()) return found;
        }
    }
    const std::vector<std::string> dirs = SearchDirectories();
    for (const auto& c : candidates) {
        for (const auto& dir : dirs) {
            std::string found = FindIn(dir, c, &c == &candidates[2]);
            if (!found.empty()) return found;
        }
    }
    return {};
}
