// The descriptor steps the DOS file services share: a native path opened the way DOS opens
// it, a descriptor closed with a DOS answer, and whether a path is a directory. For the file
// services' own files only; callers use the services.
#pragma once

#include <string>

#include "platform/dos/dos_error.h"
#include "platform/host/unique_fd.h"

// True when the path (after links) is a directory.
bool IsDirectory(const std::string& path);

// Opens a native path; a directory is refused the way DOS refuses it (access denied).
UniqueFd OpenPath(const std::string& path, int flags, DosResult& error);

// Closes fd, with what the close reported; 6 when it was not open.
DosResult CloseFd(UniqueFd& fd);
