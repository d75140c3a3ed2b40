// Directory search: the entries a DOS pattern names (DOS wildcards, case ignored), one
// name's entry, and a file or a program along the DOS search path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"

struct DirEntry {
    std::string name;  // the entry's name as the host spells it
    std::string path;  // native path of the entry
    bool isDirectory = false;
    uint64_t size = 0;
};

// Finds the entries of the pattern's directory whose names match its last component (DOS
// wildcards, case ignored), every attribute allowed, in byte order of their names. Answers 0,
// 2 (an exact name not there), 18 (a wildcard matched nothing) or 3 (no such directory).
DosResult FindFiles(std::string_view pattern, std::vector<DirEntry>& found);

// Directory search for exactly that name (file or directory); 0 when found, else as FindFiles.
DosResult SearchEntry(std::string_view name, DirEntry* entry = nullptr);

// True when the file or directory (after links) may be written by every user of the machine
// (the "others" write bit), so anyone could plant files or entries there.
bool WritableByOthers(std::string_view name);

// Size in bytes of an existing file.
DosResult GetFileSize(std::string_view name, uint64_t& size);

// True when the DOS file-sharing extension counts as loaded: what VRDXHOST.CFG's SHARE says.
bool ShareInstalled();

// Looks for a file along the DOS search path: the current directory first, then each
// directory of PATH in order; case ignored. The native path, or empty when not found.
std::string SearchPath(std::string_view fileName);

// Finds a program by its DOS name without extension: in firstDirectory (when not empty)
// NAME.COM, NAME.EXE, then NAME; then NAME.COM, NAME.EXE and NAME, each along the search
// path. The native path of the first hit, or empty.
std::string FindProgram(std::string_view name, std::string_view firstDirectory);
