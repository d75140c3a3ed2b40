// A file written anew through a temporary file beside it and put in its place with one
// rename, so readers see the old content or the new, whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/host/unique_fd.h"

// A file written anew beside the file it replaces and then put in its place with one rename,
// so the old file is never missing and never half-written: readers see the old content or the
// new, whole. The temporary file lies in the directory of the file the target's links name (a
// rename cannot cross file systems), takes the old file's mode and, where the host allows it,
// its owner, and reaches the disk before the rename; the directory is flushed after it. An
// unfinished replacement removes its temporary file and leaves the old file as it was.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Starts the temporary file for the file target: named temporaryName (a bare name ending
    // ".$$$"), or "STEM.n.$$$" while other writers hold the names before it, so every writer has
    // its own. The file is made new (never opened through a link) and held locked while it is
    // written; one a killed run left under one of those names is removed first.
    DosResult Create(std::string_view target, std::string_view temporaryName);
    // Writes the bytes as they stand. Writes gather in a large buffer that goes to the file
    // when full and at the commit, so a failure of the disk may show only on a later write or
    // on the commit (with the same failure code and operation).
    DosResult Write(std::string_view bytes);
    // Writes the text and CR LF.
    DosResult WriteLine(std::string_view text = {});
    // Puts what was written so far into the temporary file now.
    DosResult Flush();
    // Flushes, closes and renames the temporary file over the target.
    DosResult Commit();
    // Gives up: the temporary file is removed, the target stays as it was.
    void Abandon();

    // The run-time error code and operation of the step that failed last (create, write,
    // close, rename), for the run-time error report.
    int FailureCode() const { return failureCode_; }
    std::string_view FailureOperation() const { return failureOperation_; }
    const std::string& TargetPath() const { return target_; }
    const std::string& TemporaryPath() const { return temporary_; }
    bool IsOpen() const { return fd_.valid(); }

private:
    DosResult Fail(int code, std::string_view operation, DosResult error);
    DosResult Drain();
    UniqueFd fd_;
    bool made_ = false;
    std::string pending_;  // written but not yet in the file  // the temporary file is on disk and
                           // not yet renamed
    std::string target_;
    std::string temporary_;
    int failureCode_ = 0;
    std::string_view failureOperation_;
};

// Replaces the whole content of target through a ReplacementFile in one go; file, when given,
// is the one used, so the caller can tell which step failed.
DosResult ReplaceFileContent(std::string_view target, std::string_view temporaryName,
                             std::string_view content, ReplacementFile* file = nullptr);
