// DOS file services on the host: directory search, text files, record files, create, delete,
// rename and replace, program search. Names go through ResolvePath. Every operation answers
// with a DosResult (the DOS error number, 0 = success), so callers can record it as DOS would
// have reported it and tell a missing file (2) from a missing directory (3) or a refused access
// (5). Every result must be looked at; a caller that drops one says why.
#pragma once

// One header for each service; a file that uses only one may include just that one.
#include "platform/dos/directory_search.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/paths.h"
#include "platform/dos/record_file.h"
#include "platform/dos/replacement_file.h"
#include "platform/dos/text_files.h"
#include "platform/dos/whole_files.h"
