// DOS text files: a line reader and a writer that creates or appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"
#include "platform/host/unique_fd.h"

// DOS text: lines end CR LF (LF alone and CR alone end a line too), at most 255 characters
// (the rest of a longer line is skipped), a Ctrl-Z ends the file.

constexpr std::size_t kMaxTextLine = 255;
constexpr char kCtrlZ = 0x1A;
// A Ctrl-Z this close to a text file's end is an editor's end mark: an append writes over it
// and over what follows it.
constexpr std::size_t kCtrlZWindow = 128;

// The length of the first line of text with its line end: CR LF, LF or a lone CR (a saved
// file with CR line ends is read line by line as well); all of text when it has no line end.
std::size_t RawLineLength(std::string_view text);

// The line a reader takes from the raw bytes of one line: an LF, then a CR, at its end is the
// line end, and what lies beyond 255 characters is skipped.
std::string_view TextLineOf(std::string_view raw);

class TextReader {
public:
    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Opens an existing file for reading.
    DosResult Open(std::string_view name);
    // The next line, without its line end; false at the end of the file or on a read error.
    bool ReadLine(std::string& line);
    // True when no further line can be read.
    bool AtEnd();
    // The read error that ended reading early (0 when reading just reached the end).
    DosResult Error() const { return error_; }
    DosResult Close();
    bool IsOpen() const { return fd_.valid(); }
    const std::string& Path() const { return path_; }

private:
    bool Fill();
    void SkipLfOfCrLf();
    UniqueFd fd_;
    std::string path_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool afterCr_ = false;  // the last line ended with a CR: an LF right after it is its end too
    DosResult error_;
};

class TextWriter {
public:
    TextWriter() = default;
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Creates the file, or empties an existing one (DOS Rewrite).
    DosResult Create(std::string_view name);
    // Creates the file only when no entry of that name exists; 80 (file exists) when one does,
    // which is then left untouched.
    DosResult CreateNew(std::string_view name);
    // Creates a work file of the run's own: an entry left under the name is removed (a link
    // itself, never the file it names), then the file is created exclusively, not through a
    // link; 80 when another entry appeared meanwhile.
    DosResult CreateWorkFile(std::string_view name);
    // Opens an existing file for appending. New lines go in place of the first Ctrl-Z, where
    // every reader stops: a mark in the last 128 bytes is written over with what follows it,
    // the bytes behind one further back are kept behind the new lines. When the last line has
    // no line end, the first write starts a line of its own.
    // Fails with 2 when the file is not there; never creates and never truncates.
    DosResult Append(std::string_view name);
    // Append, or when the file does not exist, create it (created then says so, so the caller
    // can write its header). An existing file that cannot be opened is never recreated.
    DosResult AppendOrCreate(std::string_view name, bool& created);
    // Writes the text as it stands.
    DosResult Write(std::string_view text);
    // Writes the text and CR LF.
    DosResult WriteLine(std::string_view text = {});
    DosResult Close();
    bool IsOpen() const { return fd_.valid(); }
    const std::string& Path() const { return path_; }

private:
    DosResult PutBackTail();
    UniqueFd fd_;
    std::string path_;
    std::string_view pendingLineEnd_;  // what the last line of an appended file still lacks
    std::string keptTail_;             // a Ctrl-Z and what lay behind it, put back at the end
};
