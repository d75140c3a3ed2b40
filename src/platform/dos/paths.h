// Directories and names. Every name the system opens passes through ResolvePath, so the
// DOS-style names kept in records and lists ("C:\BBS\DATA\USER.LST") find their files on a
// host whose file system tells case apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The start and current directories, JoinPath and NativeDirectoryOf come with the resolver.
#include "platform/dos/path_match.h"

// Takes the current directory as the start directory again and forgets the loaded host
// settings, so they are read afresh from there (programs at start, tests after chdir).
void CaptureStartDirectory();

// Changes the current directory; returns a DOS error number (0 on success).
[[nodiscard]] uint16_t ChangeDirectory(std::string_view dosName);

// The host path for a DOS or native name: backslashes separate; "X:\rest" starts at the
// directory DRIVE.X maps to; a name without a directory is relative to the current directory;
// native absolute paths pass through. Each component is matched ignoring ASCII case (exact
// match first, else the first match in byte order); an unmatched component stays as written.
std::string ResolvePath(std::string_view dosName);

// Matches a name against a DOS wildcard pattern ("*", "?"), ignoring ASCII case; "*.*" also
// matches names without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);
