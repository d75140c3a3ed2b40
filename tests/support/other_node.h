// Another node's door inside, as far as the busy file shows it: the file, held with the lock a
// live door holds on it, for as long as this object lives.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host/unique_fd.h"
#include "support/files.h"

namespace support {

inline constexpr const char* kOtherNodesBusyFile =
    "Verdex Busy File...\r\nNode PID 4242 on node2\r\n";

class OtherNode {
public:
    explicit OtherNode(const std::filesystem::path& busyFile) {
        WriteWholeFile(busyFile, kOtherNodesBusyFile);
        fd_.reset(open(busyFile.c_str(), O_RDWR | O_CLOEXEC));
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held_ = fd_.valid() && fcntl(fd_.get(), F_OFD_SETLK, &lock) == 0;
    }
    OtherNode(const OtherNode&) = delete;
    OtherNode& operator=(const OtherNode&) = delete;
    bool Held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
};

}  // namespace support
