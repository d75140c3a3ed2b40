// The lock of one shared list: held by a writer from its last read of the list to the rename
// of its replacement or the end of its append, so that nodes, /M and the list builder never
// undo one another's work. A POSIX advisory lock (an open file description lock where the
// kernel has them), so it holds between the threads of one program, between programs and
// between machines that share the board over NFS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The lock is taken on a file of its own beside the file the list's links finally name (a
// rename gives the list a new inode, so the list itself cannot carry it): the list's name
// with ".LCK" added. Nodes whose door directories link to one list meet at one lock file. The
// lock file stays; it holds no data.
std::string ListLockPath(std::string_view list);

// What a holder locks: a change of the list (a read-modify-replace or an append: doors, and
// the long runs while they write out), or the run of a long upkeep program (/M, the builder)
// from its start to its end, so that two of those never run over one list at once. Doors
// never take the second; the two are independent.
enum class ListLockPart : uint8_t { Change = 0, Upkeep = 1 };

class ListLock {
public:
    ListLock() = default;
    ~ListLock();  // releases the lock
    ListLock(ListLock&& other) noexcept;
    ListLock& operator=(ListLock&& other) noexcept;
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    // Waits, asleep in the kernel, until this holder has the list's lock. 0, or the DOS error
    // of the step that failed (the lock file cannot be made or opened, the host refuses locks:
    // 33); the lock is then not held.
    [[nodiscard]] uint16_t Acquire(std::string_view list, ListLockPart part = ListLockPart::Change);
    // Takes the lock only when nobody holds it: 0, or 33 (lock violation) while another
    // holder has it, or the DOS error of the step that failed.
    [[nodiscard]] uint16_t TryAcquire(std::string_view list,
                                      ListLockPart part = ListLockPart::Change);
    // Lets the lock go (nothing when it is not held).
    void Release();

    bool Held() const { return fd_ >= 0; }
    // The lock file of the last list asked for.
    const std::string& Path() const { return path_; }

private:
    uint16_t Take(std::string_view list, ListLockPart part, bool wait);
    int fd_ = -1;
    ListLockPart part_ = ListLockPart::Change;
    std::string path_;
};
