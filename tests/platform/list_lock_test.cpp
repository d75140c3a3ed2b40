#include "platform/dos/list_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/dos/files.h"
#include "support/scratch_directory.h"

namespace {

using support::ScratchDirectory;

// Two holders in one program, a second program, and a node that reaches the list through a
// link all meet at one lock, and the lock outlives the list's replacement by rename.
TEST(ListLock, OneHolderAtATimeWhereverTheListIsNamedFrom) {
    ScratchDirectory dir;
    dir.Write("shared/LIST.FON", "old\r\n");
    dir.MakeDirectory("node");
    ASSERT_EQ(symlink("../shared/LIST.FON", dir.Native("node/LIST.FON").c_str()), 0);
    EXPECT_TRUE(std::filesystem::equivalent(
        std::filesystem::path(ListLockPath("NODE\\list.fon")).parent_path(), dir.Native("shared")));

    ListLock first;
    ASSERT_EQ(first.Acquire("NODE\\LIST.FON"), kDosOk);
    EXPECT_TRUE(std::filesystem::equivalent(first.Path(), dir.Native("shared/LIST.FON.LCK")));
    EXPECT_TRUE(first.Held());
    ListLock second;
    EXPECT_EQ(second.TryAcquire("shared/LIST.FON"), kDosLockViolation);
    EXPECT_FALSE(second.Held());

    // The list replaced under the lock: the lock file is not the list, so the lock holds.
    ASSERT_EQ(ReplaceFileContent("shared/LIST.FON", "$TMP$.$$$", "new\r\n"), kDosOk);
    EXPECT_EQ(second.TryAcquire("NODE\\LIST.FON"), kDosLockViolation);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ListLock other;
        _exit(other.TryAcquire("shared/LIST.FON") == kDosLockViolation ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another program took it";

    first.Release();
    EXPECT_EQ(second.TryAcquire("shared/LIST.FON"), kDosOk);
    ListLock moved = std::move(second);
    EXPECT_TRUE(moved.Held());
    EXPECT_EQ(first.TryAcquire("NODE\\LIST.FON"), kDosLockViolation);
}

// A holder that waits sleeps until the lock is let go and has it only then.
TEST(ListLock, AcquireWaitsForTheHolder) {
    ScratchDirectory dir;
    dir.Write("LIST.FON", "");
    ListLock holder;
    ASSERT_EQ(holder.Acquire("LIST.FON"), kDosOk);
    std::atomic<bool> released{false};
    std::atomic<int> sawReleased{-1};
    std::thread waiter([&] {
        ListLock lock;
        if (lock.Acquire("LIST.FON") == kDosOk) sawReleased = released ? 1 : 0;
    });
    // The waiter is asleep in the kernel on the lock, or not yet there: either way it cannot
    // have it before the release below.
    released = true;
    holder.Release();
    waiter.join();
    EXPECT_EQ(sawReleased, 1);
}

// A lock file that cannot be made is a failure the caller sees, not a lock.
TEST(ListLock, ALockFileThatCannotBeMadeFails) {
    ScratchDirectory dir;
    dir.MakeDirectory("LIST.FON.LCK");
    ListLock lock;
    EXPECT_NE(lock.Acquire("LIST.FON"), kDosOk);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.TryAcquire("NOWHERE\\LIST.FON"), kDosPathNotFound);
}

// Writers replacing one list at once each get a work file of their own beside it; one a
// killed writer left is removed, one a live writer holds stays.
TEST(ReplacementFile, EveryWriterHasItsOwnWorkFile) {
    ScratchDirectory dir;
    dir.Write("LIST.FON", "old\r\n");
    dir.Write("$TMP$.7.$$$", "left by a killed run");
    dir.Write("$TMP$.x.$$$", "not a work file name");
    ReplacementFile first, second;
    ASSERT_EQ(first.Create("LIST.FON", "$TMP$.$$$"), kDosOk);
    EXPECT_FALSE(dir.Exists("$TMP$.7.$$$"));
    EXPECT_TRUE(dir.Exists("$TMP$.x.$$$"));
    ASSERT_EQ(second.Create("list.fon", "$TMP$.$$$"), kDosOk);
    EXPECT_EQ(std::filesystem::path(first.TemporaryPath()).filename(), "$TMP$.$$$");
    EXPECT_EQ(std::filesystem::path(second.TemporaryPath()).filename(), "$TMP$.1.$$$");
    ASSERT_EQ(first.WriteLine("first"), kDosOk);
    ASSERT_EQ(second.WriteLine("second"), kDosOk);

    // A third writer's start clears leftovers but not the live work files.
    ReplacementFile third;
    ASSERT_EQ(third.Create("LIST.FON", "$TMP$.$$$"), kDosOk);
    EXPECT_EQ(std::filesystem::path(third.TemporaryPath()).filename(), "$TMP$.2.$$$");
    third.Abandon();
    ASSERT_EQ(first.Commit(), kDosOk);
    EXPECT_EQ(dir.Read("LIST.FON"), "first\r\n");
    ASSERT_EQ(second.Commit(), kDosOk);
    EXPECT_EQ(dir.Read("LIST.FON"), "second\r\n");
    EXPECT_FALSE(dir.Exists("$TMP$.$$$"));
    EXPECT_FALSE(dir.Exists("$TMP$.1.$$$"));
    EXPECT_FALSE(dir.Exists("$TMP$.2.$$$"));
}

}  // namespace
