// Writes that fail part way, as on a full disk, and two writers on one text file. A child
// process with a small file-size limit does the writing (SIGXFSZ ignored, so the write
// reports the error), and the test looks at what it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos/files.h"
#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// Runs body in a child whose files may not grow past limit bytes; the child's exit status is
// what body answered.
int WithFileLimit(rlim_t limit, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FullDisk, TextLinesAreWholeOrNotThere) {
    ScratchDirectory dir;
    const std::string old = "first line\r\nsecond line\r\n";
    dir.Write("LIST.TXT", old);
    const std::string entry(60, 'x');
    // Room for part of one more line only.
    const int failed = WithFileLimit(old.size() + 20, [&] {
        TextWriter w;
        if (w.Append("LIST.TXT") != kDosOk) return 2;
        const uint16_t r = w.WriteLine(entry);
        if (w.Close() != kDosOk) return 3;
        return r == kDosOk ? 0 : 1;
    });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(dir.Read("LIST.TXT"), old);

    // Lines written before the one that failed stay.
    const int second = WithFileLimit(old.size() + 100, [&] {
        TextWriter w;
        if (w.Append("LIST.TXT") != kDosOk) return 2;
        const bool firstOk = w.WriteLine(entry) == kDosOk;
        const bool secondFailed = w.WriteLine(entry) != kDosOk;
        if (w.Close() != kDosOk) return 3;
        return firstOk && secondFailed ? 1 : 0;
    });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(dir.Read("LIST.TXT"), old + entry + "\r\n");
}

TEST(FullDisk, RecordIsReplacedWholeOrKeptAsItWas) {
    ScratchDirectory dir;
    const std::string oldRecords = std::string(100, 'a') + std::string(100, 'b');
    dir.Write("RECS.DAT", oldRecords);
    const std::string fresh(100, 'n');
    struct Case {
        const char* what;
        int64_t record;
        rlim_t limit;
        std::string after;
    };
    const Case cases[] = {
        // The limit falls inside record 1: its first bytes could be written, the rest not.
        {"in place", 1, 130, oldRecords},
        // A record appended behind the end: the file keeps its old length.
        {"at the end", 2, 230, oldRecords},
    };
    for (const Case& c : cases) {
        dir.Write("RECS.DAT", oldRecords);
        const int result = WithFileLimit(c.limit, [&] {
            RecordFile f(100);
            if (f.Open("RECS.DAT") != kDosOk || f.Seek(c.record) != kDosOk) return 2;
            const uint16_t r = f.Write(fresh.data());
            f.Close();
            return r == kDosOk ? 0 : 1;
        });
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(dir.Read("RECS.DAT"), c.after) << c.what;
    }
}

// A file written anew while another writer appends to it: both writers' lines are whole.
TEST(TextWriter, CreatedFileKeepsALineAppendedMeanwhile) {
    ScratchDirectory dir;
    TextWriter rebuilt;
    ASSERT_EQ(rebuilt.Create("LIST.TXT"), kDosOk);
    ASSERT_EQ(rebuilt.WriteLine("header"), kDosOk);
    TextWriter other;
    ASSERT_EQ(other.Append("LIST.TXT"), kDosOk);
    ASSERT_EQ(other.WriteLine("appended by another node"), kDosOk);
    ASSERT_EQ(other.Close(), kDosOk);
    ASSERT_EQ(rebuilt.WriteLine("entry"), kDosOk);
    ASSERT_EQ(rebuilt.Close(), kDosOk);
    EXPECT_EQ(dir.Read("LIST.TXT"), "header\r\nappended by another node\r\nentry\r\n");
}

}  // namespace
