/*
 * Checks the DOS-style file layer against real files in a scratch directory: text reading and
 * appending, fixed-size records, wildcard search, rename and delete, replacement through a work
 * file, program search and error codes. Most tests write exact bytes, act through the layer, then
 * compare the bytes left on disk. Names are often written in one case and opened in another, or
 * with backslashes, so the lookup of names is exercised along the way. The scratch directory is
 * created first in a test, because the relative names that follow resolve inside it.
 */
#include "platform/dos/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos/exit.h"
#include "support/scratch_directory.h"

using support::ScratchDirectory;

namespace {

// Reads a whole text file through TextReader. A failed open comes back as one marker line, so it
// cannot pass for an empty file, which gives no lines at all.
std::vector<std::string> ReadLines(const std::string& name, uint16_t* error = nullptr) {
    TextReader reader;
    std::vector<std::string> lines;
    if (reader.Open(name) != kDosOk) return {"<open failed>"};
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    // Taken before Close, while the reader still stands where the loop stopped.
    if (error) *error = reader.Error();
    reader.Close();
    return lines;
}

TEST(TextReader, DosTextRules) {
    // 255 characters is the longest line the reader returns. A line of just that length must come
    // back uncut, and its line end must not turn into an extra empty line.
    const std::string l255(255, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // In "a\r\r\nb" the first CR ends "a", the second pairs with the LF to end an empty line, and
    // "b" is the unterminated last one. With 4095 characters ahead of it, the CR is byte 4096 and
    // the LF byte 4097, so a reader taking 4096 bytes at a time must remember the CR or it would
    // report an empty line before "next".
    const Case cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF only, last line unterminated", "one\ntwo", {"one", "two"}},
        {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"empty file", "", {}},
        {"Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z at a line start", "one\r\n\x1A", {"one"}},
        {"a lone CR ends a line", "a\rb\r\n", {"a", "b"}},
        {"CR line ends throughout", "one\rtwo\r", {"one", "two"}},
        {"CR, then CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"CR LF across a read",
         std::string(4095, 'c') + "\r\nnext\r",
         {std::string(255, 'c'), "next"}},
        {"long line cut, rest skipped",
         std::string(300, 'y') + "\r\nnext\r\n",
         {std::string(255, 'y'), "next"}},
        {"exactly 255 characters", l255 + "\r\n" + l255 + "\n", {l255, l255}},
    };
    ScratchDirectory dir;
    for (const auto& c : cases) {
        dir.Write("T.TXT", c.bytes);
        EXPECT_EQ(ReadLines("t.txt"), c.lines) << c.what;
    }
}

// A missing last component and a missing directory on the way give different codes. A directory
// opened as a text file is found but refused, hence access denied.
TEST(TextReader, OpenTellsMissingFileFromMissingDirectory) {
    ScratchDirectory dir;
    TextReader reader;
    EXPECT_EQ(reader.Open("NOFILE.TXT"), kDosFileNotFound);
    EXPECT_EQ(reader.Open("NODIR\\NOFILE.TXT"), kDosPathNotFound);
    dir.MakeDirectory("SUB");
    EXPECT_EQ(reader.Open("SUB"), kDosAccessDenied);
}

TEST(TextWriter, AppendWritesOverACtrlZAndStartsOnALineOfItsOwn) {
    ScratchDirectory dir;
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // Long enough to put the Ctrl-Z well away from the end of the file. The 6 bytes behind the
    // first Ctrl-Z in the "junk" case are dropped, while these 200 are kept.
    const std::string far(200, 'f');
    // The append first completes an unfinished last line: "old" gets CR LF, "old\r" gets just the
    // LF, and "old\n" is left alone. The new line itself ends in CR LF whatever the file used
    // before.
    const Case cases[] = {
        {"no Ctrl-Z", "old\r\n", "old\r\nnew\r\n"},
        {"closing Ctrl-Z", "old\r\n\x1A", "old\r\nnew\r\n"},
        {"Ctrl-Z with bytes behind it", "old\r\n\x1A\x1A junk", "old\r\nnew\r\n"},
        // Readers stop at the first Ctrl-Z: the new line goes before it, what lies behind it
        // stays there.
        {"Ctrl-Z far from the end", "old\r\n\x1A" + far, "old\r\nnew\r\n\x1A" + far},
        {"Ctrl-Z at the start, far from the end", "\x1A" + far, "new\r\n\x1A" + far},
        {"lines behind an early Ctrl-Z", "old\r\n\x1A" + far + "\r\nlate\r\n",
         "old\r\nnew\r\n\x1A" + far + "\r\nlate\r\n"},
        {"last line without a line end", "old", "old\r\nnew\r\n"},
        {"last line ending in a lone CR", "old\r", "old\r\nnew\r\n"},
        {"LF line ends", "old\n", "old\nnew\r\n"},
        {"Ctrl-Z right behind a line", "old\x1A", "old\r\nnew\r\n"},
        {"empty file", "", "new\r\n"},
    };
    for (const auto& c : cases) {
        dir.Write("LOG.TXT", c.before);
        TextWriter w;
        ASSERT_EQ(w.Append("log.txt"), kDosOk) << c.what;
        EXPECT_EQ(w.WriteLine("new"), kDosOk);
        EXPECT_EQ(w.Close(), kDosOk);
        EXPECT_EQ(dir.Read("LOG.TXT"), c.after) << c.what;
        // Every reader sees the appended line as the list's last.
        const std::vector<std::string> lines = ReadLines("log.txt");
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), "new") << c.what;
    }
}

// Append reports a missing file and leaves the directory as it was; AppendOrCreate makes the file
// and tells so through its flag, which lets a caller write a header just once.
TEST(TextWriter, AppendNeverCreatesAndCreateOnlyWhatIsMissing) {
    ScratchDirectory dir;
    TextWriter w;
    EXPECT_EQ(w.Append("NEW.LOG"), kDosFileNotFound);
    EXPECT_FALSE(dir.Exists("NEW.LOG"));

    bool created = false;
    ASSERT_EQ(w.AppendOrCreate("NEW.LOG", created), kDosOk);
    EXPECT_TRUE(created);
    EXPECT_EQ(w.WriteLine("header"), kDosOk);
    EXPECT_EQ(w.Close(), kDosOk);
    // The other spelling has to find the file made above; a second file or a new start would lose
    // the header from the result.
    ASSERT_EQ(w.AppendOrCreate("new.log", created), kDosOk);
    EXPECT_FALSE(created);
    EXPECT_EQ(w.WriteLine("line"), kDosOk);
    EXPECT_EQ(w.Close(), kDosOk);
    EXPECT_EQ(dir.Read("NEW.LOG"), "header\r\nline\r\n");

    // An existing entry that cannot be appended to is never recreated.
    dir.MakeDirectory("BUSY.LOG");
    EXPECT_NE(w.AppendOrCreate("BUSY.LOG", created), kDosOk);
    EXPECT_FALSE(created);

    // CreateNew refuses a name that exists in another case too, and does not touch the content.
    EXPECT_EQ(w.CreateNew("new.log"), kDosFileExists);
    EXPECT_EQ(dir.Read("NEW.LOG"), "header\r\nline\r\n");
}

TEST(TextWriter, AFileWithoutWritePermissionIsLeftAlone) {
    // Permission bits do not hold root back, so the refusal could not be seen.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
    ScratchDirectory dir;
    dir.Write("RO.LOG", "kept\r\n");
    chmod(dir.Native("RO.LOG").c_str(), 0444);
    TextWriter w;
    // Starts as true so that the check below proves the call itself set it to false.
    bool created = true;
    EXPECT_EQ(w.AppendOrCreate("RO.LOG", created), kDosAccessDenied);
    EXPECT_FALSE(created);
    EXPECT_EQ(dir.Read("RO.LOG"), "kept\r\n");
}

// Four chars without padding, so sizeof(Rec) is 4 and a record can be compared as plain text.
struct Rec {
    char bytes[4];
};

// The 10 bytes make 10 / 4 = 2 whole records with 2 bytes over. The count and the end position go
// by whole records.
TEST(RecordFile, FixedRecordsAndShortReads) {
    ScratchDirectory dir;
    dir.Write("R.DAT", "AAAABBBBCC");  // two whole records and a partial one
    RecordFile f(sizeof(Rec));
    ASSERT_EQ(f.Open("r.dat", kOpenDenyNone), kDosOk);
    EXPECT_EQ(f.Mode(), kOpenDenyNone);
    EXPECT_EQ(f.RecordCount(), 2);
    Rec r{};
    ASSERT_EQ(f.Seek(1), kDosOk);
    EXPECT_EQ(f.Read(&r), kDosOk);
    EXPECT_EQ(std::string(r.bytes, 4), "BBBB");
    EXPECT_EQ(f.Position(), 2);
    // Record 2 starts at byte 8, where 2 of the 4 bytes exist, so the read is short.
    EXPECT_EQ(f.Read(&r), kDosShortRead);
    EXPECT_EQ(f.Seek(9), kDosOk);  // past the end is allowed, reading there is not
    EXPECT_EQ(f.Read(&r), kDosShortRead);

    ASSERT_EQ(f.SeekEnd(), kDosOk);
    EXPECT_EQ(f.Position(), 2);  // behind the last whole record: the partial one is replaced
    // Written at byte 8, the record covers "CC" and extends the file to 12 bytes. The next write
    // goes to record 0 and leaves record 1 alone.
    const Rec d{{'D', 'D', 'D', 'D'}};
    EXPECT_EQ(f.Write(&d), kDosOk);
    ASSERT_EQ(f.Seek(0), kDosOk);
    EXPECT_EQ(f.Write(&d), kDosOk);
    EXPECT_EQ(f.Close(), kDosOk);
    EXPECT_EQ(dir.Read("R.DAT"), "DDDDBBBBDDDD");

    // A failed open leaves no file behind the object, so a read afterwards reports an invalid
    // handle.
    EXPECT_EQ(f.Open("MISSING.DAT"), kDosFileNotFound);
    EXPECT_EQ(f.Read(&r), kDosInvalidHandle);
}

// The files are created in the order b, 7, A and come back sorted by byte value: '7' is 0x37, 'A'
// 0x41 and 'b' 0x62.
TEST(DirectorySearch, WildcardsIgnoreCaseAndComeInByteOrder) {
    ScratchDirectory dir;
    dir.Write("screens/b.MSG", "");
    dir.Write("screens/7.msg", "");
    dir.Write("screens/A.Msg", "");
    dir.Write("screens/OPEN.CLR", "");
    std::vector<DirEntry> found;
    ASSERT_EQ(FindFiles("SCREENS\\*.MSG", found), kDosOk);
    std::vector<std::string> names;
    for (const auto& e : found) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"7.msg", "A.Msg", "b.MSG"}));
    // Finding nothing has three answers: no more files for a pattern without a match, path not
    // found for a missing directory, and file not found for a plain name.
    EXPECT_EQ(FindFiles("SCREENS\\*.TXT", found), kDosNoMoreFiles);
    EXPECT_EQ(FindFiles("NOWHERE\\*.MSG", found), kDosPathNotFound);
    EXPECT_EQ(FindFiles("SCREENS\\OPEN.TXT", found), kDosFileNotFound);
}

// A rename onto an existing name fails and harms neither file: the target still reads "old", and
// the second rename can still move the source with its "new".
TEST(WholeFiles, RenameRefusesToOverwriteAndDeleteTellsWhatIsMissing) {
    ScratchDirectory dir;
    dir.Write("LIST.FON", "old");
    dir.Write("LIST.$$$", "new");
    EXPECT_EQ(RenameFile("list.$$$", "LIST.FON"), kDosAccessDenied);
    EXPECT_EQ(dir.Read("LIST.FON"), "old");
    EXPECT_EQ(RenameFile("LIST.$$$", "OTHER.FON"), kDosOk);
    EXPECT_EQ(dir.Read("OTHER.FON"), "new");
    EXPECT_EQ(DeleteFile("other.fon"), kDosOk);
    EXPECT_EQ(DeleteFile("other.fon"), kDosFileNotFound);
    EXPECT_EQ(DeleteFile("NODIR\\OTHER.FON"), kDosPathNotFound);
}

// The names a directory holds, for "nothing was left behind".
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        names.push_back(e.path().filename().string());
    // directory_iterator gives the entries in no set order, so they are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// A list shared by several nodes through a link: the file the link names is replaced, the
// link stays a link, and the file keeps its mode; the work file lies beside the real file.
TEST(ReplacementFile, ReplacesTheFileALinkNamesAndKeepsItsMode) {
    ScratchDirectory dir;
    dir.Write("shared/LIST.FON", "old\r\n");
    // An unusual mode, so that keeping it can be told from giving the new file a common default.
    chmod(dir.Native("shared/LIST.FON").c_str(), 0640);
    dir.MakeDirectory("node");
    // The target is relative and resolves from the directory that holds the link, not from the
    // current one.
    ASSERT_EQ(symlink("../shared/LIST.FON", dir.Native("node/LIST.FON").c_str()), 0);

    // equivalent() compares the files themselves, so the spelling of the path that FollowLinks
    // answers does not matter.
    EXPECT_TRUE(
        std::filesystem::equivalent(FollowLinks("NODE\\list.fon"), dir.Native("shared/LIST.FON")));
    ReplacementFile file;
    ASSERT_EQ(file.Create("NODE\\LIST.FON", "$TMP$.$$$"), kDosOk);
    // The work file must be in the directory of the real file: a rename works only within one file
    // system, and one made beside the link would end up replacing the link.
    EXPECT_TRUE(std::filesystem::equivalent(
        std::filesystem::path(file.TemporaryPath()).parent_path(), dir.Native("shared")));
    EXPECT_EQ(file.WriteLine("new"), kDosOk);
    // Until the rename the old list is what every reader sees.
    EXPECT_EQ(dir.Read("node/LIST.FON"), "old\r\n");
    ASSERT_EQ(file.Commit(), kDosOk);

    struct stat st;
    // lstat looks at the link itself, while the stat further down follows to the file. Both are
    // needed to show that the link survived and the file behind it has the old mode.
    ASSERT_EQ(lstat(dir.Native("node/LIST.FON").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(dir.Native("shared/LIST.FON").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Read("shared/LIST.FON"), "new\r\n");
    EXPECT_EQ(Names(dir.Native("shared")), std::vector<std::string>{"LIST.FON"});
    EXPECT_EQ(Names(dir.Native("node")), std::vector<std::string>{"LIST.FON"});
}

// Each way a replacement can stop short leaves the old file whole and no work file behind.
TEST(ReplacementFile, AnUnfinishedReplacementLeavesTheOldFile) {
    ScratchDirectory dir;
    dir.Write("LIST.FON", "old\r\n");
    {
        // Leaving the block without Commit destroys the object, which must remove its work file
        // and leave the list alone.
        ReplacementFile abandoned;
        ASSERT_EQ(abandoned.Create("list.fon", "$TMP$.$$$"), kDosOk);
        EXPECT_EQ(abandoned.Write("half a li"), kDosOk);
    }  // a run that ends here, through the run-time error path, unwinds past it
    EXPECT_EQ(dir.Read("LIST.FON"), "old\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"LIST.FON"});

    // A work file left by a run that was killed is replaced, not written through.
    dir.Write("stale", "stale");
    // The leftover work file is a link to another file. Opening it for writing would overwrite
    // "stale", so its unchanged content below shows that the link was removed first.
    ASSERT_EQ(symlink(dir.Native("stale").c_str(), dir.Native("$TMP$.$$$").c_str()), 0);
    EXPECT_EQ(ReplaceFileContent("LIST.FON", "$TMP$.$$$", "new\r\n"), kDosOk);
    EXPECT_EQ(dir.Read("LIST.FON"), "new\r\n");
    EXPECT_EQ(dir.Read("stale"), "stale");

    // A work file that cannot be made names the create as what failed.
    dir.MakeDirectory("$TMP$.$$$");
    ReplacementFile blocked;
    // A directory of that name blocks the work file. Passing the object in lets the caller ask
    // afterwards which step failed.
    EXPECT_NE(ReplaceFileContent("LIST.FON", "$TMP$.$$$", "newer\r\n", &blocked), kDosOk);
    EXPECT_EQ(blocked.FailureCode(), kIoCreateError);
    EXPECT_EQ(dir.Read("LIST.FON"), "new\r\n");
}

// A list on another file system than the start directory, named through a drive letter that
// maps to the root of that drive: the work file goes beside the list, so the rename works.
TEST(ReplacementFile, AListOnAnotherFileSystemAtADriveRoot) {
    ScratchDirectory dir;
    std::string shm = "/dev/shm";
    struct stat st;
    if (stat(shm.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no /dev/shm";
    shm += "/verdex-XXXXXX";
    // mkdtemp replaces the X characters in place, so from here on shm holds the real name of the
    // new directory.
    ASSERT_NE(mkdtemp(shm.data()), nullptr);
    // The mapping has to be on disk before the start directory is captured, as D: in the call
    // below is resolved through it.
    dir.Write("VRDXHOST.CFG", "DRIVE.D=" + shm + "\r\n");
    CaptureStartDirectory();
    std::ofstream(shm + "/LIST.FON") << "old\r\n";

    ReplacementFile file;
    EXPECT_EQ(ReplaceFileContent("D:\\LIST.FON", "$TMP$.$$$", "new\r\n", &file), kDosOk);
    // The drive root is the directory itself, so the work file's path has one slash and no further
    // directory.
    EXPECT_EQ(file.TemporaryPath(), shm + "/$TMP$.$$$");
    std::ifstream in(shm + "/LIST.FON", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new\r\n");
    EXPECT_EQ(Names(shm), std::vector<std::string>{"LIST.FON"});
    // This directory lies outside the scratch directory and is removed by hand. The checks since
    // its creation are EXPECTs, which do not return early, so a failed one still gets here.
    std::filesystem::remove_all(shm);
}

// Points PATH at two scratch directories, bin1 before bin2, for the length of one test, and
// restores it afterwards so that other tests in the process keep theirs.
class PathSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("PATH");
        // Copied into a string, because the setenv below may invalidate the pointer that getenv
        // gave.
        oldPath_ = old ? old : "";
        setenv("PATH", (dir.Native("bin1") + ":" + dir.Native("bin2")).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
    // Makes a file that counts as a program: the execute permission matters, not the content.
    void Program(const std::string& relative) {
        dir.Write(relative, "#!/bin/sh\n");
        chmod(dir.Native(relative).c_str(), 0755);
    }
    ScratchDirectory dir;
    std::string oldPath_;
};

// The copy in bin2 is found while the current directory has none; once rules.txt exists there, it
// wins. A name found nowhere gives an empty string.
TEST_F(PathSearchTest, SearchPathLooksInTheCurrentDirectoryFirst) {
    dir.Write("bin2/Rules.Txt", "");
    EXPECT_EQ(SearchPath("RULES.TXT"), dir.Native("bin2/Rules.Txt"));
    dir.Write("rules.txt", "");
    EXPECT_EQ(SearchPath("RULES.TXT"), dir.Native("rules.txt"));
    EXPECT_EQ(SearchPath("NONE.TXT"), "");
}

// The candidate name weighs more than the place in PATH: Dsz.Exe in bin2 beats the bare dsz both
// in bin2 and in the earlier bin1. The directory given as second argument comes before PATH
// altogether, so there even a bare DSZ beats the .Exe.
TEST_F(PathSearchTest, FindProgramTriesComThenExeThenTheBareName) {
    Program("bin2/dsz");
    EXPECT_EQ(FindProgram("DSZ", ""), dir.Native("bin2/dsz"));
    Program("bin2/Dsz.Exe");
    EXPECT_EQ(FindProgram("DSZ", ""), dir.Native("bin2/Dsz.Exe"));
    Program("bin1/dsz");  // an earlier directory, but a later candidate name
    EXPECT_EQ(FindProgram("DSZ", ""), dir.Native("bin2/Dsz.Exe"));
    Program("board/DSZ");
    EXPECT_EQ(FindProgram("DSZ", dir.Native("board")), dir.Native("board/DSZ"));
    // A bare name that is not executable is not a program.
    dir.Write("bin1/gsz", "");
    EXPECT_EQ(FindProgram("GSZ", ""), "");
}

// Each errno value has one DOS code, and 0 maps to success, so a caller can convert without
// testing for an error first.
TEST(DosErrors, MappedFromErrno) {
    struct Case {
        int err;
        uint16_t dos;
    };
    const Case cases[] = {{0, kDosOk},
                          {ENOENT, kDosFileNotFound},
                          {ENOTDIR, kDosPathNotFound},
                          {EACCES, kDosAccessDenied},
                          {EBADF, kDosInvalidHandle},
                          {ENOSPC, kDosDiskFull},
                          {EEXIST, kDosFileExists},
                          {EIO, kDosGeneralFailure}};
    for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
    EXPECT_EQ(DosErrorText(kDosFileNotFound), "file not found");
}

}  // namespace
