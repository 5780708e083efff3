// The file operations' result codes, the transfer buffer taken from the real
// heap, byte-for-byte copies and the short write of a full target, and files
// the host treats apart: one a watcher follows, a running program, another
// user's.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/file_ops_fixture.h"
#include "commands/transfer_buffer.h"
#include "platform/memory/heap.h"
#include "support/busy_program.h"
#include "support/child_result.h"
#include "support/descriptors.h"
#include "support/file_watch.h"

namespace {

enum class Op { Copy, Rename, Delete, Type };

struct CodeCase {
    const char* Label;
    Op Operation;
    const char* First;
    const char* Second;
    FileOpResult Expected;
    std::uint32_t LargestFree = HeapSize;  // the heap's largest free block during the call
};

const char* OpName(Op op) {
    switch (op) {
    case Op::Copy:
        return "copy";
    case Op::Rename:
        return "rename";
    case Op::Delete:
        return "delete";
    case Op::Type:
        return "type";
    }
    return "?";
}

FileOpResult RunOp(Op op, const FileOpName& first, const FileOpName& second) {
    switch (op) {
    case Op::Copy:
        return FileOpCopy(first, second);
    case Op::Rename:
        return FileOpRename(first, second);
    case Op::Delete:
        return FileOpDelete(first);
    case Op::Type:
        return FileOpType(first);
    }
    return 255;
}

// Leaves a largest free block of exactly the given size (a multiple of the
// heap's 8-byte granule) by taking the rest of the heap.
void ShapeHeap(std::uint32_t largestFree) {
    HeapReset();
    if (largestFree < HeapSize) SysGetMem(static_cast<std::uint16_t>(HeapSize - largestFree));
    ASSERT_EQ(static_cast<std::uint32_t>(SysMaxAvail()), largestFree);
}

// The host path as typed in DOS: upper case, backslashes.
std::string DosUpperPath(std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

}  // namespace

class FileOpCodes : public FileOpsOnDrive {
protected:
    void SetUp() override {
        FileOpsOnDrive::SetUp();
        tree.File("d/src.txt", "source bytes");
        tree.File("d/exist.txt", "keep me");
        tree.File("d/ro.txt", "read only", 0444);
        tree.Dir("d/sub");
        tree.File("d/sub/inner.txt", "inner");
        tree.Dir("e");
    }
};

// Every code that an operation gives for a name it cannot use or for too
// little memory. None of them creates, changes or removes anything, or keeps
// a file open or a block of the heap. The name tests come before the memory
// test.
TEST_F(FileOpCodes, RefusedNamesAndShortMemoryChangeNothing) {
    ASSERT_EQ(mkfifo(tree.Path("d/pipe").c_str(), 0644), 0);
    // 78 characters that name X in the file NAMENAME.EXT; taken relative to
    // the root they are 81, too long for a DOS path. Cut to 79 they would name
    // the file itself.
    const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/ggggggg/h/";
    tree.File("d/" + deep + "namename.ext", "deep");
    std::string overlongText = DosUpperPath(deep) + "NAMENAME.EXT\\X";
    ASSERT_EQ(overlongText.size(), 78u);
    const char* Overlong = overlongText.c_str();
    const CodeCase cases[] = {
        {"absent source", Op::Copy, "NOPE.TXT", "NEW.TXT", 1},
        {"directory source", Op::Copy, "SUB", "NEW.TXT", 1},
        {"read-only source", Op::Copy, "RO.TXT", "NEW.TXT", 1},
        {"existing target", Op::Copy, "SRC.TXT", "EXIST.TXT", 2},
        {"onto its own name", Op::Copy, "SRC.TXT", "d:\\src.txt", 2},
        {"read-only target", Op::Copy, "SRC.TXT", "RO.TXT", 4},
        {"directory target", Op::Copy, "SRC.TXT", "SUB", 4},
        {"empty answer", Op::Copy, "SRC.TXT", "", 4},
        {"missing directory", Op::Copy, "SRC.TXT", "NODIR\\NEW.TXT", 4},
        {"characters DOS refuses", Op::Copy, "SRC.TXT", "A+B.TXT", 4},
        {"invalid drive", Op::Copy, "SRC.TXT", "Q:\\NEW.TXT", 4},
        {"a pipe as target", Op::Copy, "SRC.TXT", "PIPE", 4},
        {"a device name", Op::Copy, "SRC.TXT", "CON", 4},
        {"a device name with an extension", Op::Copy, "SRC.TXT", "nul.txt", 4},
        {"a target longer than DOS allows", Op::Copy, "SRC.TXT", Overlong, 4},
        {"a source longer than DOS allows", Op::Copy, Overlong, "NEW.TXT", 1},
        {"1024 bytes free", Op::Copy, "SRC.TXT", "NEW.TXT", 3, 1024},
        {"1024 bytes free, absent source", Op::Copy, "NOPE.TXT", "NEW.TXT", 1, 1024},
        {"1024 bytes free, existing target", Op::Copy, "SRC.TXT", "EXIST.TXT", 2, 1024},
        {"absent old name", Op::Rename, "NOPE.TXT", "NEW.TXT", 1},
        {"directory old name", Op::Rename, "SUB", "NEW.TXT", 1},
        {"read-only old name", Op::Rename, "RO.TXT", "NEW.TXT", 1},
        {"existing new name", Op::Rename, "SRC.TXT", "EXIST.TXT", 2},
        {"its own name", Op::Rename, "SRC.TXT", "SRC.TXT", 2},
        {"read-only new name", Op::Rename, "SRC.TXT", "RO.TXT", 4},
        {"directory new name", Op::Rename, "SRC.TXT", "SUB", 4},
        {"another drive", Op::Rename, "SRC.TXT", "E:\\NEW.TXT", 4},
        {"bare directory of an empty answer", Op::Rename, "SRC.TXT", "D:\\", 4},
        {"missing directory", Op::Rename, "SRC.TXT", "NODIR\\NEW.TXT", 4},
        {"a full path after the directory", Op::Rename, "SRC.TXT", "D:\\D:\\X.TXT", 4},
        {"characters DOS refuses", Op::Rename, "SRC.TXT", "A;B.TXT", 4},
        {"a pipe as new name", Op::Rename, "SRC.TXT", "PIPE", 4},
        {"a device name", Op::Rename, "SRC.TXT", "Com1", 4},
        {"a device name with an extension", Op::Rename, "SRC.TXT", "LPT9.DOC", 4},
        {"a new name longer than DOS allows", Op::Rename, "SRC.TXT", Overlong, 4},
        {"an old name longer than DOS allows", Op::Rename, Overlong, "NEW.TXT", 1},
        {"absent", Op::Delete, "NOPE.TXT", "", 1},
        {"directory", Op::Delete, "SUB", "", 1},
        {"read-only", Op::Delete, "RO.TXT", "", 1},
        {"longer than DOS allows", Op::Delete, Overlong, "", 1},
        {"absent", Op::Type, "NOPE.TXT", "", 1},
        {"directory", Op::Type, "SUB", "", 1},
        {"read-only", Op::Type, "RO.TXT", "", 1},
        {"longer than DOS allows", Op::Type, Overlong, "", 1},
        {"1024 bytes free", Op::Type, "SRC.TXT", "", 2, 1024},
        {"1024 bytes free, absent file", Op::Type, "NOPE.TXT", "", 1, 1024},
    };
    int descriptors = OpenDescriptorCount();
    auto before = Snapshot();
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(std::string(OpName(c.Operation)) + ": " + c.Label);
        ShapeHeap(c.LargestFree);
        std::uint32_t inUse = HeapBytesInUse();
        EXPECT_EQ(RunOp(c.Operation, Name(c.First), Name(c.Second)), c.Expected);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(HeapBytesInUse(), inUse);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

TEST_F(FileOpCodes, SuccessfulOperationsDoTheirWork) {
    EXPECT_EQ(FileOpCopy(Name("SRC.TXT"), Name("E:\\COPY.TXT")), 0);
    EXPECT_EQ(tree.Read("e/copy.txt"), "source bytes");
    EXPECT_EQ(FileOpRename(Name("SRC.TXT"), Name("D:\\SUB\\MOVED.TXT")), 0);
    EXPECT_FALSE(tree.Exists("d/src.txt"));
    EXPECT_EQ(tree.Read("d/sub/moved.txt"), "source bytes");
    EXPECT_EQ(FileOpRename(Name("SUB\\MOVED.TXT"), Name("SUB\\..\\BACK.TXT")), 0);
    EXPECT_EQ(tree.Read("d/back.txt"), "source bytes");
    EXPECT_EQ(FileOpDelete(Name("BACK.TXT")), 0);
    EXPECT_FALSE(tree.Exists("d/back.txt"));
    EXPECT_EQ(HeapBytesInUse(), 0u);
}

// The existence test is true only for a regular file that is not read-only,
// and it never waits on a pipe or opens a device.
TEST_F(FileOpCodes, ExistenceTestOpensOnlyRegularFilesThatAreNotReadOnly) {
    ASSERT_EQ(mkfifo(tree.Path("d/pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", tree.Path("d/zero").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tree.Path("d/broken").c_str()), 0);
    auto before = Snapshot();
    EXPECT_TRUE(FileOpExists(Name("D:\\SRC.TXT")));
    for (const char* name : {"D:\\PIPE", "D:\\ZERO", "D:\\BROKEN", "D:\\RO.TXT", "D:\\SUB", "D:\\", "D:\\NOPE.TXT"}) {
        EXPECT_FALSE(FileOpExists(Name(name))) << name;
    }
    EXPECT_EQ(FileOpCopy(Name("PIPE"), Name("NEW.TXT")), 1);
    EXPECT_EQ(FileOpType(Name("ZERO")), 1);
    EXPECT_EQ(Snapshot(), before);
}

// Testing, typing or copying a file opens it for reading only: a program
// watching it hears it opened and closed, never written.
TEST_F(FileOpCodes, AWatcherHearsNoWriteWhenAFileIsTestedTypedOrCopied) {
    constexpr std::uint32_t Written = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
    const std::pair<const char*, std::function<void()>> uses[] = {
        {"existence test", [] { EXPECT_TRUE(FileOpExists(Name("D:\\SRC.TXT"))); }},
        {"type", [] { EXPECT_EQ(FileOpType(Name("SRC.TXT")), 0); }},
        {"copy source", [] { EXPECT_EQ(FileOpCopy(Name("SRC.TXT"), Name("E:\\COPY.TXT")), 0); }},
    };
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        FileWatch watch(tree.Path("d/src.txt"));
        ASSERT_TRUE(watch.Watching());
        use();
        std::uint32_t heard = watch.Heard();
        EXPECT_NE(heard & IN_CLOSE_NOWRITE, 0u) << "not opened, or the watch hears nothing";
        EXPECT_EQ(heard & Written, 0u) << std::hex << heard;
    }
    EXPECT_EQ(tree.Read("d/src.txt"), "source bytes");
    EXPECT_EQ(tree.Read("e/copy.txt"), "source bytes");
}

// The host refuses a running program to writers, yet it is a plain file that
// is tested, typed, copied, renamed and deleted; the program runs on.
TEST_F(FileOpCodes, ARunningProgramIsTypedCopiedRenamedAndDeleted) {
    BusyProgram program(tree.Path("d/prog"));
    ASSERT_TRUE(program.Busy()) << program.Why();
    std::string image = tree.Read("d/prog");
    EXPECT_TRUE(FileOpExists(Name("D:\\PROG")));
    EXPECT_EQ(FileOpType(Name("PROG")), 0);
    EXPECT_EQ(FileOpCopy(Name("PROG"), Name("COPY")), 0);
    EXPECT_TRUE(tree.Read("d/copy") == image) << "the copy differs from the program";
    EXPECT_EQ(FileOpRename(Name("PROG"), Name("SUB\\MOVED")), 0);
    EXPECT_TRUE(tree.Read("d/sub/moved") == image) << "the program moved is not the program";
    EXPECT_EQ(FileOpDelete(Name("SUB\\MOVED")), 0);
    EXPECT_FALSE(tree.Exists("d/sub/moved"));
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(HeapBytesInUse(), 0u);
}

// For a user who is not root, another user's file of mode 644 is a plain
// file: typed and copied like any other. Its rename and delete, which the
// host refuses in a directory the user may not write and in a sticky one,
// give code 4 and change nothing.
TEST_F(FileOpCodes, AnotherUsersFileIsTypedAndCopiedButNotRenamedOrDeleted) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    constexpr uid_t Nobody = 65534;
    tree.File("d/system/doc.txt", "documentation");
    tree.File("d/shared/theirs.txt", "theirs");
    for (const char* dir : {"", "d", "d/system"}) ASSERT_EQ(chmod(tree.Path(dir).c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Path("d/shared").c_str(), 01777), 0);
    tree.Dir("d/mine");
    ASSERT_EQ(chown(tree.Path("d/mine").c_str(), Nobody, Nobody), 0);
    const CodeCase cases[] = {
        {"typed", Op::Type, "SYSTEM\\DOC.TXT", "", 0},
        {"copied", Op::Copy, "SYSTEM\\DOC.TXT", "MINE\\DOC.TXT", 0},
        {"renamed in a directory the user may not write", Op::Rename, "SYSTEM\\DOC.TXT", "SYSTEM\\NEW.TXT", 4},
        {"moved out of it", Op::Rename, "SYSTEM\\DOC.TXT", "MINE\\NEW.TXT", 4},
        {"deleted there", Op::Delete, "SYSTEM\\DOC.TXT", "", 4},
        {"typed from a sticky directory", Op::Type, "SHARED\\THEIRS.TXT", "", 0},
        {"renamed in a sticky directory", Op::Rename, "SHARED\\THEIRS.TXT", "SHARED\\NEW.TXT", 4},
        {"deleted there", Op::Delete, "SHARED\\THEIRS.TXT", "", 4},
    };
    auto before = Snapshot();
    std::string codes = ResultOfChild([&] {
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0) return std::string("(could not become another user)");
        std::string results;
        for (const CodeCase& c : cases) {
            results += static_cast<char>('0' + RunOp(c.Operation, Name(c.First), Name(c.Second)));
        }
        return results;
    });
    ASSERT_EQ(codes.size(), std::size(cases)) << codes;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(codes[i] - '0', cases[i].Expected) << OpName(cases[i].Operation) << ": " << cases[i].Label;
    }
    EXPECT_EQ(tree.Read("d/mine/doc.txt"), "documentation");
    std::filesystem::remove(tree.Path("d/mine/doc.txt"));
    EXPECT_EQ(Snapshot(), before);
}

TEST(TransferBufferRule, SizeByLargestFreeBlock) {
    const std::pair<std::int32_t, std::uint16_t> cases[] = {
        {0, 0}, {1024, 0}, {1025, 1024}, {4096, 4095}, {32767, 32766}, {32768, 32768}, {36992, 32768},
    };
    for (auto [largest, size] : cases) EXPECT_EQ(TransferBufferSize(largest), size) << "largest free " << largest;
}

// The heap is shaped by taking real blocks; its 8-byte granules put the
// nearest reachable sizes at 1032 and 32760 beside the exact 1024 and 32768.
TEST_F(FileOpCodes, BufferComesFromTheLargestFreeBlockAndGoesBack) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {1032, 1031}, {32760, 32759}, {32768, 32768}, {HeapSize, 32768},
    };
    for (auto [largest, size] : cases) {
        SCOPED_TRACE("largest free " + std::to_string(largest));
        ShapeHeap(largest);
        std::uint32_t inUse = HeapBytesInUse();
        TransferBuffer buffer;
        ASSERT_TRUE(TakeTransferBuffer(buffer));
        EXPECT_EQ(buffer.Size, size);
        FreeTransferBuffer(buffer);
        EXPECT_EQ(HeapBytesInUse(), inUse);
        EXPECT_EQ(FileOpCopy(Name("SRC.TXT"), Name("NEW.TXT")), 0);
        EXPECT_EQ(tree.Read("d/new.txt"), "source bytes");
        EXPECT_EQ(FileOpDelete(Name("NEW.TXT")), 0);
        EXPECT_EQ(FileOpType(Name("SRC.TXT")), 0);
        EXPECT_EQ(HeapBytesInUse(), inUse);
    }
}

TEST_F(FileOpsOnDrive, CopiesByteForByte) {
    const std::size_t sizes[] = {0, 1, 32767, 32768, 32769, 3 * 32768 + 123};
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        tree.File("d/src.bin", bytes);
        ASSERT_EQ(FileOpCopy(Name("SRC.BIN"), Name("COPY.BIN")), 0);
        EXPECT_EQ(tree.Read("d/copy.bin"), bytes);
        EXPECT_EQ(tree.Read("d/src.bin"), bytes);
        EXPECT_EQ(HeapBytesInUse(), 0u);
        ASSERT_EQ(FileOpDelete(Name("COPY.BIN")), 0);
    }
}

namespace {

// What the watch of a copy heard, and after how many calls it answers no (0: never).
std::vector<std::pair<std::int64_t, std::int64_t>> heard;
std::size_t noAfter = 0;

bool Listen(std::int64_t copied, std::int64_t total) {
    heard.emplace_back(copied, total);
    return heard.size() != noAfter;
}

}  // namespace

// The watch hears the bytes copied so far and the source's size (every step
// of it: file_copy_test); its no gives the copy up: nothing of the target is
// left, the source, the heap and the descriptors are as before.
TEST_F(FileOpsOnDrive, TheWatchsNoGivesTheCopyUp) {
    constexpr std::int64_t Size = (12 << 20) + 123;
    std::string bytes = RandomBytes(Size, 3);
    tree.File("d/src.bin", bytes);
    int descriptors = OpenDescriptorCount();

    heard.clear();
    noAfter = 2;
    EXPECT_EQ(FileOpCopy(Name("SRC.BIN"), Name("GIVEN.BIN"), Listen), FileOpCode::Cancelled);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_LT(heard.back().first, Size);
    EXPECT_EQ(tree.List("d"), std::vector<std::string>{"src.bin"});
    EXPECT_EQ(tree.Read("d/src.bin"), bytes);
    EXPECT_EQ(HeapBytesInUse(), 0u);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// A target that reaches the file-size limit takes fewer bytes than offered:
// code 5, the target keeps what was written, the source is untouched. Run in
// a child, whose limit ends with it.
TEST_F(FileOpsOnDrive, ShortWriteUnderTheFileSizeLimitGivesCode5) {
    constexpr rlim_t Limit = 40000;
    std::string bytes = RandomBytes(100000, 7);
    tree.File("d/big.bin", bytes);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{Limit, Limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        FileOpResult result = FileOpCopy(Name("BIG.BIN"), Name("PART.BIN"));
        _exit(HeapBytesInUse() == 0 ? result : 101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(tree.Read("d/part.bin"), bytes.substr(0, Limit));
    EXPECT_EQ(tree.Read("d/big.bin"), bytes);
}
