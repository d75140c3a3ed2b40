// A temporary directory made current for one test, with helpers to lay out files in it; the
// previous directory is restored and the tree removed afterwards. The start directory and the host
// settings are taken afresh from a ScratchDirectory, as a program starting there would.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/dos/host_config.h"
#include "platform/dos/paths.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace support {

class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()), path_(dir_.Path().string()) {
        std::filesystem::current_path(path_);
        CaptureStartDirectory();
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(previous_);
        CaptureStartDirectory();
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string Native(std::string_view relative) const {
        return (std::filesystem::path(path_) / relative).string();
    }

    // Writes a file (its directories made as needed) with exactly these bytes.
    void Write(std::string_view relative, std::string_view bytes) const {
        const std::filesystem::path file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        WriteWholeFile(file, bytes);
    }
    template <typename Record>
    void WriteRecords(std::string_view relative, const Record* records, std::size_t count) const {
        Write(relative,
              std::string_view(reinterpret_cast<const char*>(records), sizeof(Record) * count));
    }
    void MakeDirectory(std::string_view relative) const {
        std::filesystem::create_directories(std::filesystem::path(path_) / relative);
    }
    // The file's bytes; empty when it is not there.
    std::string Read(std::string_view relative) const {
        return ReadWholeFile(std::filesystem::path(path_) / relative);
    }
    bool Exists(std::string_view relative) const {
        return std::filesystem::exists(std::filesystem::path(path_) / relative);
    }

private:
    std::filesystem::path previous_;
    TempDir dir_;
    std::string path_;
};

}  // namespace support
