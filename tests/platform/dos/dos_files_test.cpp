/*
 * Checks the DOS file calls against a real host directory, comparing the DOS error code of a call
 * with what the host then holds. The fixture lays out the same small tree under d, seen as drive
 * D:, for each test. A call made with IoCheck::Unguarded leaves its code for SysIOResult, while a
 * call without it stops the program on an error, which DosRunStopping catches as a DosStop. After
 * refused calls the host files are read back, since a right code alone would not show that nothing
 * was changed. Tests that lower a process limit do so in a forked child, which reports through its
 * exit code.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/process/run_error.h"
#include "support/busy_program.h"
#include "support/dos_stop.h"
#include "support/dos_tree.h"

namespace {

class DosFilesTest : public DosDrivesTest {
protected:
    void SetUp() override {
        DosDrivesTest::SetUp();
        tree.File("d/a.txt", "hello");
        tree.File("d/ro.txt", "keep", 0444);
        tree.File("d/.hidden", "h");
        tree.File("d/Long file name.text", "long");
        tree.Dir("d/sub");
        mkfifo(tree.Path("d/pipe").c_str(), 0644);
        // Drops any code left pending, so the first SysIOResult in a test speaks of that test's
        // own calls.
        SysIOResult();
    }

    // Closes only after a successful open, because a guarded SysClose on a file that is not open
    // stops the program with code 6.
    static std::uint16_t OpenCode(const std::string& name) {
        SysFile f;
        SysOpenRead(f, name, 128, IoCheck::Unguarded);
        std::uint16_t code = SysIOResult();
        if (code == 0) SysClose(f);
        return code;
    }

    // A success leaves an empty file on the host, which callers then look for under its host name.
    static std::uint16_t CreateCode(const std::string& name) {
        SysFile f;
        SysCreate(f, name, 1, IoCheck::Unguarded);
        std::uint16_t code = SysIOResult();
        if (code == 0) SysClose(f);
        return code;
    }

    static std::uint16_t RenameCode(const std::string& from, const std::string& to) {
        SysRename(from, to, IoCheck::Unguarded);
        return SysIOResult();
    }
};

}  // namespace

// An existing file opens as DOS opens it for reading and writing, so what the
// DOS view shows read-only does not; the rest is for the host to refuse.
TEST_F(DosFilesTest, OpenReadRefusesReadOnlyFilesDirectoriesAndSystemEntries) {
    struct Case {
        const char* name;
        std::uint16_t code;
    };
    // The last part of a name missing gives 2, while a directory on the way to it missing gives 3.
    // A.TXT\B.TXT also gives 3, because a plain file stands where a directory is needed.
    const Case cases[] = {
        {"D:\\A.TXT", 0},
        {"d:\\a.TxT", 0},           // names are looked up without regard to case
        {"A.TXT", 0},               // relative to the current directory
        {"D:\\HIDDEN~1", 0},        // hidden files open by name
        {"D:\\LONGFI~1.TEX", 0},
        {"D:\\RO.TXT", 5},          // read-only, though root could write it
        {"D:\\SUB", 5},             // a directory
        {"D:\\PIPE", 5},            // a system entry; must not wait for a writer
        {"D:\\", 5},
        {"D:\\NONE.TXT", 2},
        {"D:\\NOPE\\A.TXT", 3},
        {"D:\\A.TXT\\B.TXT", 3},
        {"Q:\\A.TXT", 15},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenCode(c.name), c.code) << c.name;
}

// The host refuses a running program to writers, yet it is a plain file:
// listed as one, opened and read, and erased (the program runs on).
TEST_F(DosFilesTest, ARunningProgramOpensReadsAndIsErased) {
    BusyProgram program(tree.Path("d/prog"));
    ASSERT_TRUE(program.Busy()) << program.Why();
    std::string image = tree.Read("d/prog");
    SysSearchRec rec;
    // 0x37 asks for read-only (0x01), hidden (0x02), system (0x04), directory (0x10) and archive
    // (0x20) entries, so the search would find the program even if it were wrongly shown as one of
    // these. The 0x20 expected below then rules that out.
    SysFindFirst("D:\\PROG", 0x37, rec);
    ASSERT_EQ(SysLastError, 0);
    EXPECT_EQ(rec.Attr, 0x20);
    EXPECT_EQ(rec.Size, static_cast<std::int64_t>(image.size()));
    SysFindClose(rec);

    // The read below asks for one byte more than the image holds, as a 16-bit count. The limit
    // keeps size + 1 within 65535, and a done equal to the image size then shows that the read
    // ended at end of file and not at the end of the buffer.
    ASSERT_LT(image.size(), 65535u);
    SysFile f;
    SysOpenRead(f, "D:\\PROG", 1, IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    std::string read(image.size() + 1, '\0');
    std::uint16_t done = 0;
    SysReadBlock(f, read.data(), static_cast<std::uint16_t>(read.size()), done);
    SysClose(f);
    EXPECT_EQ(done, image.size());
    EXPECT_TRUE(read.substr(0, done) == image) << "the bytes read are not the program's";

    SysErase("D:\\PROG", IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), 0);
    EXPECT_FALSE(tree.Exists("d/prog"));
    // On the host, erasing takes away only the directory entry; the file's data lives on while the
    // program runs from it.
    EXPECT_TRUE(program.Running());
}

TEST_F(DosFilesTest, BlocksMoveWholeRecords) {
    SysFile f;
    SysCreate(f, "D:\\REC.DAT", 128);
    char out[256];
    for (int i = 0; i < 256; ++i) out[i] = static_cast<char>(i);
    std::uint16_t done = 0;
    SysWriteBlock(f, out, 2, done);
    EXPECT_EQ(done, 2);
    // A count of zero must still set done, or the 2 of the write before would remain in it.
    SysWriteBlock(f, out, 0, done);
    EXPECT_EQ(done, 0);
    SysClose(f);
    // Cuts the 256 bytes written to 200, which is one record of 128 and 72 bytes of a second. The
    // read below therefore counts one record, yet memcmp over 200 bytes shows that the 72 bytes
    // were delivered too.
    truncate(tree.Path("d/rec.dat").c_str(), 200);

    SysOpenRead(f, "D:\\REC.DAT", 128);
    char in[256] = {};
    SysReadBlock(f, in, 2, done);
    EXPECT_EQ(done, 1);  // the partial second record does not count
    EXPECT_EQ(std::memcmp(in, out, 200), 0);
    SysReadBlock(f, in, 2, done);
    EXPECT_EQ(done, 0);  // end of file
    SysClose(f);

    // With records of one byte the count is in bytes: 100 are asked for and the 5 of "hello"
    // arrive.
    SysOpenRead(f, "D:\\A.TXT", 1);
    SysReadBlock(f, in, 100, done);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(std::string(in, 5), "hello");
    SysClose(f);
}

TEST_F(DosFilesTest, CreateMakesLowerCaseHostNamesAndReplacesNothing) {
    EXPECT_EQ(CreateCode("D:\\NEW.TXT"), 0);
    EXPECT_TRUE(tree.Exists("d/new.txt"));
    EXPECT_EQ(CreateCode("d:\\sub\\longfilename.text"), 0);  // cut to 8.3 as DOS cuts it
    EXPECT_TRUE(tree.Exists("d/sub/longfile.tex"));
    EXPECT_EQ(CreateCode("D:\\NAME."), 0);
    EXPECT_TRUE(tree.Exists("d/name"));

    struct Case {
        const char* name;
        std::uint16_t code;
    };
    const Case refused[] = {
        {"D:\\A.TXT", 5},       // exists
        {"D:\\a.txt", 5},
        {"D:\\RO.TXT", 5},
        {"D:\\LONGFI~1.TEX", 5},  // exists under its alias
        {"D:\\SUB", 5},
        {"D:\\", 5},
        {"D:\\A+B.TXT", 3},     // characters DOS does not allow
        {"D:\\A B.TXT", 3},
        {"D:\\*.TXT", 3},
        {"D:\\A.B.C", 3},
        {"D:\\NOPE\\X.TXT", 3},
        {"Q:\\X.TXT", 15},
    };
    for (const Case& c : refused) EXPECT_EQ(CreateCode(c.name), c.code) << c.name;
    // A create that emptied the file before refusing would still give 5, so the contents are
    // compared as well.
    EXPECT_EQ(tree.Read("d/a.txt"), "hello");
    EXPECT_EQ(tree.Read("d/ro.txt"), "keep");

    // On a host that tells case apart, mixed.txt would be free; the refusal has to come from
    // comparing DOS names.
    tree.File("d/Mixed.Txt", "mine");
    EXPECT_EQ(CreateCode("D:\\MIXED.TXT"), 5);  // the DOS name is taken by Mixed.Txt
    EXPECT_EQ(tree.Read("d/Mixed.Txt"), "mine");
}

TEST_F(DosFilesTest, ShortWriteUnderFileSizeLimitIsNoError) {
    // The limit must not reach the test process itself, so it is set in a child. The child leaves
    // by _exit, which skips the test framework's cleanup, and the codes 10 to 13 tell which step
    // failed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        SysFile f;
        SysCreate(f, "D:\\FULL.DAT", 1, IoCheck::Unguarded);
        if (SysIOResult() != 0) _exit(10);
        static char data[4096];
        std::uint16_t done = 0;
        // Of the 4096 bytes only the first 1000 fit under the limit, so the host writes short. The
        // next write starts at the limit, where the host sends SIGXFSZ, which kills a process that
        // neither ignores nor handles it; that is why the parent checks WIFEXITED first.
        SysWriteBlock(f, data, sizeof data, done);
        if (done != 1000) _exit(11);
        SysWriteBlock(f, data, 10, done);
        if (done != 0) _exit(12);
        SysClose(f, IoCheck::Unguarded);
        _exit(SysIOResult() == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    ASSERT_EQ(stat(tree.Path("d/full.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1000);
}

TEST_F(DosFilesTest, RenameNeverReplaces) {
    tree.File("d/b.txt", "other");
    struct Case {
        const char* from;
        const char* to;
        std::uint16_t code;
    };
    // Two different drives give 17 even when the target drive does not exist, as with Q:, so the
    // drives are compared before the target is looked up. Code 15 appears only where both names
    // are on the missing drive.
    const Case refused[] = {
        {"D:\\A.TXT", "D:\\B.TXT", 5},      // an existing file
        {"D:\\A.TXT", "D:\\b.TXT", 5},
        {"D:\\A.TXT", "D:\\A.TXT", 5},      // itself
        {"D:\\A.TXT", "D:\\RO.TXT", 5},
        {"D:\\A.TXT", "D:\\SUB", 5},        // a directory
        {"D:\\A.TXT", "D:\\", 5},
        {"D:\\A.TXT", "D:\\A?.TXT", 3},
        {"D:\\A.TXT", "D:\\NOPE\\A.TXT", 3},
        {"D:\\A.TXT", "E:\\A.TXT", 17},     // another drive
        {"D:\\A.TXT", "Q:\\A.TXT", 17},
        {"D:\\NONE.TXT", "D:\\C.TXT", 2},
        {"D:\\NOPE\\X.TXT", "D:\\C.TXT", 3},
        {"Q:\\X.TXT", "Q:\\C.TXT", 15},
    };
    for (const Case& c : refused) EXPECT_EQ(RenameCode(c.from, c.to), c.code) << c.from << " " << c.to;
    EXPECT_EQ(tree.Read("d/a.txt"), "hello");
    EXPECT_EQ(tree.Read("d/b.txt"), "other");
    EXPECT_EQ(tree.Read("d/ro.txt"), "keep");
}

TEST_F(DosFilesTest, RenameMovesAndRenamesUnderTheDosName) {
    EXPECT_EQ(RenameCode("D:\\RO.TXT", "D:\\STILL.RO"), 0);  // read-only files can be renamed
    EXPECT_EQ(tree.Read("d/still.ro"), "keep");
    // The source is found through its alias, and the host file gets the new DOS name in lower
    // case, whatever case the caller typed.
    EXPECT_EQ(RenameCode("D:\\LONGFI~1.TEX", "D:\\SUB\\Moved.Txt"), 0);
    EXPECT_EQ(tree.Read("d/sub/moved.txt"), "long");
    EXPECT_FALSE(tree.Exists("d/Long file name.text"));
    EXPECT_EQ(RenameCode("D:\\SUB", "D:\\OTHER"), 0);
    EXPECT_EQ(tree.Read("d/other/moved.txt"), "long");
}

TEST_F(DosFilesTest, RenamedCurrentDirectoryStaysCurrent) {
    tree.Dir("d/sub/deep");
    // The directory renamed below is the parent of the current one, so the path reported
    // afterwards must change in its middle: SUB\DEEP becomes NEWSUB\DEEP.
    SysChDir("D:\\SUB\\DEEP");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(RenameCode("D:\\SUB", "D:\\NEWSUB"), 0);
    EXPECT_EQ(std::string(CsView(SysGetDir(0))), "D:\\NEWSUB\\DEEP");
}

TEST_F(DosFilesTest, EraseKeepsWhatDosWouldKeep) {
    tree.File("d/sub/x.txt");
    SysErase("D:\\A.TXT");
    EXPECT_FALSE(tree.Exists("d/a.txt"));
    SysErase("d:\\hidden~1");
    EXPECT_FALSE(tree.Exists("d/.hidden"));

    struct Case {
        const char* name;
        int code;
    };
    const Case refused[] = {
        {"D:\\RO.TXT", 5}, {"D:\\SUB", 5}, {"D:\\", 5}, {"D:\\NONE", 2}, {"D:\\NOPE\\X", 3}, {"Q:\\X", 15},
    };
    // Each refusal is taken by both routes, the stop and the pending code, which must agree.
    for (const Case& c : refused) {
        EXPECT_EQ(DosRunStopping([&] { SysErase(c.name); }).Code, c.code) << c.name;
        SysErase(c.name, IoCheck::Unguarded);
        EXPECT_EQ(SysIOResult(), c.code) << c.name << ", unguarded";
    }
    EXPECT_EQ(tree.Read("d/ro.txt"), "keep");
    EXPECT_TRUE(tree.Exists("d/sub/x.txt"));
}

TEST_F(DosFilesTest, StopOnErrorReportsTheCallersLocation) {
    int line = 0;
    DosStop stop = DosRunStopping([&] {
        // The call must stay on the line directly after this one, because the report is expected
        // to name that line.
        line = __LINE__ + 1;
        SysRename("D:\\A.TXT", "E:\\A.TXT");
    });
    EXPECT_EQ(stop.Code, 17);
    // Only the segment is taken from here; the line part is replaced by the one recorded at the
    // call.
    CodeLocation at = CodeLocationOf(std::source_location::current());
    char expected[40];
    FormatRunError(expected, 17, CodeLocation{at.Segment, static_cast<std::uint16_t>(line)});
    EXPECT_EQ(stop.Report, expected);

    SysFile f;
    EXPECT_EQ(DosRunStopping([&] { SysOpenRead(f, "D:\\NONE.TXT", 1); }).Code, 2);
    EXPECT_EQ(DosRunStopping([&] { SysCreate(f, "D:\\A.TXT", 1); }).Code, 5);
    EXPECT_EQ(DosRunStopping([&] { SysClose(f); }).Code, 6);  // never opened
    std::uint16_t done = 0;
    char buffer[4];
    // The open and the create above both failed, so f still has no open file, and blocks are
    // refused with 6 just as the close was.
    EXPECT_EQ(DosRunStopping([&] { SysReadBlock(f, buffer, 4, done); }).Code, 6);
    EXPECT_EQ(DosRunStopping([&] { SysWriteBlock(f, buffer, 4, done); }).Code, 6);
    EXPECT_EQ(DosRunStopping([&] { SysRename("D:\\A.TXT", "D:\\RO.TXT"); }).Code, 5);

    // A host read error is a read fault: a directory put in place of the
    // descriptor of an open file.
    SysFile file;
    SysOpenRead(file, "D:\\A.TXT", 1);
    int dir = open(tree.Path("d/sub").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    // dup2 closes the file's own descriptor and puts the directory under the same number, so the
    // SysFile still counts as open while the host read fails. The other descriptor can be closed
    // at once, since the duplicate stands by itself.
    ASSERT_GE(dup2(dir, file.Open->HostDescriptor()), 0);
    close(dir);
    EXPECT_EQ(DosRunStopping([&] { SysReadBlock(file, buffer, 4, done); }).Code, 100);
    SysClose(file);
}

TEST_F(DosFilesTest, TooManyOpenFiles) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {0, 0};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &limit);
        // The test relies on each SysFile leaving its host descriptor open when it goes out of
        // scope without SysClose. With at most 64 descriptors, one of the 100 opens must then
        // fail, and its DOS code, expected to be 4, becomes the exit code.
        for (int i = 0; i < 100; ++i) {
            SysFile f;
            SysOpenRead(f, "D:\\A.TXT", 1, IoCheck::Unguarded);
            std::uint16_t code = SysIOResult();
            if (code != 0) _exit(code);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
}

TEST_F(DosFilesTest, SocketIsASystemEntry) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = tree.Path("d/sock");
    // Leaves room for the closing zero that the copy below takes along.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Binding is what creates the entry in the directory; 0x04, the system attribute, marks it
    // there, and opening it is refused with 5 like the pipe.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    SysSearchRec rec;
    SysFindFirst("D:\\SOCK", 0x37, rec);
    EXPECT_EQ(SysLastError, 0);
    EXPECT_EQ(rec.Attr, 0x04);
    EXPECT_EQ(OpenCode("D:\\SOCK"), 5);
    close(s);
}
