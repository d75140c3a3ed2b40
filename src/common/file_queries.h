// File-system questions the programs ask: does a name exist, is file sharing loaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"  // ShareInstalled

// True when a directory search for exactly that name, every attribute allowed, finds an
// entry; a directory of that name counts too.
bool FileExists(std::string_view name);
// The same, also giving the search's DOS result (0 found, 2, 3, 18 ...) for LastDosError.
bool FileExists(std::string_view name, uint16_t& dosError);
