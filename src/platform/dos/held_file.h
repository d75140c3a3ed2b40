// A file that marks a run as inside while it lives (the door's busy file). It is made
// exclusively and never through a link, and its run holds a POSIX lock on it (an open file
// description lock where the host has them) for as long as it lives. A run that is killed, or
// whose machine loses power, lets go of the lock with its life, so a later run can tell a mark
// whose run is gone and take it over. Only the run that made the mark removes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The mark a run made and holds.
struct HeldFile {
    int fd = -1;       // open while the run holds the mark; its lock goes with it
    std::string path;  // the mark's host path
    uint64_t device = 0;
    uint64_t inode = 0;
};

// What claiming a mark met.
struct HeldFileClaim {
    bool claimed = false;    // the mark is this run's now
    bool tookOver = false;   // a mark whose run was gone stood in the way and was removed
    std::string leftBehind;  // the content of the mark taken over (its first 512 bytes)
};

// Makes the mark name holding content and holds it. The mark appears under its name already
// locked (it is written under a private name and linked into place), so no other run can take
// it for one whose run is gone. A mark held by a live run is left alone (claimed false); a mark
// nobody holds, or something of that name that no run made (a link, a pipe), is removed first.
// Answers 0, or the DOS error that kept the mark from being made.
[[nodiscard]] uint16_t ClaimHeldFile(std::string_view name, std::string_view content,
                                     HeldFile& held, HeldFileClaim& claim);

// Removes the mark with unlink, only while its name still stands for the file this run made,
// then lets go of it. 0 also when the mark was gone already or was never made.
uint16_t ReleaseHeldFile(HeldFile& held);

// True when a live run holds the mark name (a mark nobody holds counts as absent).
bool HeldFileInUse(std::string_view name);
