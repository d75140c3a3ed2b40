// Does a name exist: a directory search for exactly that name with every attribute allowed,
// so a directory counts as well as a file.
#include "common/file_queries.h"

bool FileExists(std::string_view name, uint16_t& dosError) {
    dosError = SearchEntry(name).Code();
    return dosError == kDosOk;
}

bool FileExists(std::string_view name) {
    uint16_t ignored;
    return FileExists(name, ignored);
}
