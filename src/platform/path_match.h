// Inside the platform's file services: the single-directory step of the resolver, and the DOS
// error for a failed open that tells a missing file from a missing directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/paths.h"  // NativeDirectoryOf

// The entry of directory dir that name stands for: name itself when it exists there, else the
// first entry in byte order equal to it ignoring ASCII case; empty when none matches.
// dir empty means the current directory.
std::string MatchInDirectory(const std::string& dir, std::string_view name);

// ASCII case-insensitive equality.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The DOS error for a failed operation on a native path: ENOENT becomes 3 when the directory
// the path lies in is missing, 2 otherwise.
uint16_t DosErrorForPath(int err, const std::string& path);
