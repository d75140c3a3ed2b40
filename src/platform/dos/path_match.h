// The host's side of names, below the resolver (paths.h) and the host settings: the native
// directories and paths, the single-directory step of the resolver, and the DOS error for a
// failed open that tells a missing file from a missing directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The directory the program started in, native, no trailing separator ("/" stays "/").
std::string StartDirectoryPath();

// The current directory, native, no trailing separator.
std::string CurrentDirectory();

// dir + host separator + name; no doubled separator when dir already ends with one (root).
std::string JoinPath(std::string_view dir, std::string_view name);

// The directory part of a native path ("" for a bare name, "/" for a name in the root).
std::string NativeDirectoryOf(const std::string& path);
// Inside the platform: takes path as the start directory (CaptureStartDirectory in paths.h).
void SetStartDirectoryPath(std::string path);

// The entry of directory dir that name stands for: name itself when it exists there, else the
// first entry in byte order equal to it ignoring ASCII case; empty when none matches.
// dir empty means the current directory.
std::string MatchInDirectory(const std::string& dir, std::string_view name);

// ASCII case-insensitive equality.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The DOS error for a failed operation on a native path: ENOENT becomes 3 when the directory
// the path lies in is missing, 2 otherwise.
uint16_t DosErrorForPath(int err, const std::string& path);
