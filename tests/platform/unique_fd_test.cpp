#include "platform/host/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Each way a descriptor can leave its owner: closed when the owner goes, when it is reset or
// moved over, handed on by a move or by release, and a close that reports what it saw.
TEST(UniqueFd, OwnsExactlyOneDescriptorAtATime) {
    PipeEnds pipe;
    ASSERT_TRUE(MakePipe(pipe, O_CLOEXEC));
    const int readEnd = pipe.read.get();
    const int writeEnd = pipe.write.get();
    {
        UniqueFd moved(std::move(pipe.read));
        EXPECT_FALSE(pipe.read.valid());
        EXPECT_EQ(moved.get(), readEnd);
    }
    EXPECT_FALSE(IsOpen(readEnd)) << "closed when its owner went";

    const int taken = pipe.write.release();
    EXPECT_EQ(taken, writeEnd);
    EXPECT_FALSE(pipe.write.valid());
    EXPECT_TRUE(IsOpen(taken)) << "release hands it on open";

    UniqueFd first(taken);
    UniqueFd second(dup(taken));
    const int secondFd = second.get();
    ASSERT_TRUE(second.valid());
    first = std::move(second);
    EXPECT_FALSE(IsOpen(taken)) << "a move over an owner closes what it held";
    EXPECT_EQ(first.get(), secondFd);

    errno = 0;
    first.reset();
    EXPECT_EQ(errno, 0) << "a close on the way out leaves errno alone";
    EXPECT_FALSE(IsOpen(secondFd));
    EXPECT_EQ(first.close(), EBADF) << "nothing held, nothing closed";

    UniqueFd again(dup(0));
    ASSERT_TRUE(again.valid());
    const int againFd = again.get();
    EXPECT_EQ(again.close(), 0);
    EXPECT_FALSE(again.valid());
    EXPECT_FALSE(IsOpen(againFd));
}

}  // namespace
