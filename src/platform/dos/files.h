// DOS file services on the host: directory search, text files, record files, create, delete,
// rename and replace, program search. Names go through ResolvePath. Every operation answers
// with a DOS error number (0 = success), so callers can record it as DOS would have reported
// it and tell a missing file (2) from a missing directory (3) or a refused access (5). A result
// that decides whether data reached the file must be looked at: those are [[nodiscard]].
#pragma once

// One header for each service; a file that uses only one may include just that one.
#include "platform/dos/directory_search.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/paths.h"
#include "platform/dos/record_file.h"
#include "platform/dos/replacement_file.h"
#include "platform/dos/text_files.h"
#include "platform/dos/whole_files.h"
