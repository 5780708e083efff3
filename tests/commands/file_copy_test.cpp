// The copy between host files as the kernel makes it: in steps the watch
// hears, the holes of a sparse source kept as holes, and a target that has
// its name only once whole: a name another program takes meanwhile gives
// code 2 with that file untouched, and a copy killed at any moment, SIGKILL
// included, leaves nothing in the directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/file_ops_fixture.h"
#include "platform/host/host_created.h"
#include "platform/memory/heap.h"
#include "support/descriptors.h"

namespace {

using Heard = std::vector<std::pair<std::int64_t, std::int64_t>>;
using Names = std::vector<std::string>;

std::string Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// What the watch heard; a step to run once, at the first call.
Heard heard;
std::function<void()> atFirstWatch;

bool Listen(std::int64_t copied, std::int64_t total) {
    heard.emplace_back(copied, total);
    if (heard.size() == 1 && atFirstWatch) atFirstWatch();
    return true;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// A directory of /dev/shm's tmpfs, a file system other than the tree's: the
// kernel cannot copy from there into the tree. Empty when there is none.
class FarDir {
public:
    explicit FarDir(const std::string& near) {
        struct stat shm {};
        if (stat("/dev/shm", &shm) != 0 || shm.st_dev == StatOf(near).st_dev) return;
        char name[] = "/dev/shm/dosfm-far-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~FarDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

constexpr std::int64_t Step = 4 << 20;

}  // namespace

// Inside the kernel the watch hears of every step of 4 MiB and of the end;
// through the buffer (from another file system) of every block and of the
// empty last one. Both copy byte for byte.
TEST_F(FileOpsOnDrive, TheWatchHearsEveryStepOfEitherWay) {
    struct Case {
        const char* Way;
        std::int64_t Size;
        Heard Expected;
    };
    constexpr std::int64_t Kernel = 2 * Step + 123;
    constexpr std::int64_t Buffer = 2 * 32768 + 5;
    const Case cases[] = {
        {"kernel", Kernel, {{Step, Kernel}, {2 * Step, Kernel}, {Kernel, Kernel}, {Kernel, Kernel}}},
        {"buffer", Buffer, {{32768, Buffer}, {65536, Buffer}, {Buffer, Buffer}, {Buffer, Buffer}}},
    };
    FarDir far(tree.Path("d"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Way);
        std::string bytes = Bytes(static_cast<std::size_t>(c.Size), 5);
        if (std::string(c.Way) == "buffer") {
            if (far.Path().empty()) {
                ADD_FAILURE() << "no /dev/shm on another file system: the buffer's way is not tried";
                continue;
            }
            std::string file = far.Path() + "/src.bin";
            std::ofstream(file, std::ios::binary) << bytes;
            std::filesystem::create_symlink(file, tree.Path("d/src.bin"));
        } else {
            tree.File("d/src.bin", bytes);
        }
        heard.clear();
        ASSERT_EQ(FileOpCopy(Name("SRC.BIN"), Name("COPY.BIN"), Listen), FileOpCode::Done);
        EXPECT_EQ(heard, c.Expected);
        EXPECT_EQ(tree.Read("d/copy.bin"), bytes);
        EXPECT_EQ(HeapBytesInUse(), 0u);
        std::filesystem::remove(tree.Path("d/copy.bin"));
        std::filesystem::remove(tree.Path("d/src.bin"));
    }
}

// A sparse source: its holes stay holes, so the target uses no more disk
// than the source, and every byte is as in the source. The watch counts a
// hole as copied.
TEST_F(FileOpsOnDrive, HolesStayHoles) {
    struct Piece {
        off_t At;
        std::size_t Length;
    };
    struct Case {
        const char* Label;
        off_t Size;
        std::vector<Piece> Data;
    };
    constexpr off_t MiB = 1 << 20;
    const Case cases[] = {
        {"data among holes", 64 * MiB, {{1 * MiB, 65536}, {9 * MiB + 4096, 3 * 65536}, {40 * MiB, 5 * MiB}}},
        {"a hole at the start only", 16 * MiB, {{12 * MiB, 4 * MiB}}},
        {"a hole at the end only", 16 * MiB, {{0, 65536}}},
        {"nothing but a hole", 16 * MiB, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::string source = tree.Path("d/sparse.bin");
        int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        for (const Piece& p : c.Data) {
            std::string bytes = Bytes(p.Length, static_cast<unsigned>(p.At));
            ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), p.At), static_cast<ssize_t>(bytes.size()));
        }
        ASSERT_EQ(ftruncate(fd, c.Size), 0);
        fsync(fd);
        close(fd);

        heard.clear();
        ASSERT_EQ(FileOpCopy(Name("SPARSE.BIN"), Name("COPY.BIN"), Listen), FileOpCode::Done);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), std::make_pair(std::int64_t{c.Size}, std::int64_t{c.Size}));
        EXPECT_TRUE(tree.Read("d/copy.bin") == tree.Read("d/sparse.bin")) << "the bytes differ";
        struct stat from = StatOf(source);
        struct stat to = StatOf(tree.Path("d/copy.bin"));
        EXPECT_EQ(to.st_size, c.Size);
        EXPECT_LE(to.st_blocks, from.st_blocks) << "a hole was written out";
        std::filesystem::remove(tree.Path("d/copy.bin"));
    }
}

// Another program takes the target's name while the copy runs: code 2, its
// file untouched, nothing else left; both with unnamed files and with hidden
// names.
class NameTakenTest : public FileOpsOnDrive, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        HostTryUnnamedFiles(true);
        atFirstWatch = nullptr;
        FileOpsOnDrive::TearDown();
    }
};

TEST_P(NameTakenTest, ANameTakenDuringTheCopyGivesCode2AndTheOtherFileStays) {
    HostTryUnnamedFiles(GetParam());
    std::string bytes = Bytes(3 * Step, 9);
    tree.File("d/src.bin", bytes);
    int descriptors = OpenDescriptorCount();
    heard.clear();
    atFirstWatch = [this] { tree.File("d/copy.bin", "theirs"); };
    EXPECT_EQ(FileOpCopy(Name("SRC.BIN"), Name("COPY.BIN"), Listen), FileOpCode::SecondExists);
    EXPECT_GT(heard.size(), 1u) << "the name was taken after the copy";
    EXPECT_EQ(tree.Read("d/copy.bin"), "theirs");
    EXPECT_TRUE(tree.Read("d/src.bin") == bytes);
    EXPECT_EQ(tree.List("d"), (Names{"copy.bin", "src.bin"}));
    EXPECT_EQ(HeapBytesInUse(), 0u);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Routes, NameTakenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unnamed" : "HiddenName";
                         });

namespace {

// The child's watch tells the parent of every step through this pipe.
int stepsTold = -1;

bool TellStep(std::int64_t, std::int64_t) {
    char step = 's';
    return write(stepsTold, &step, 1) == 1;
}

}  // namespace

// 64 MiB copies killed with SIGKILL after a random number of steps, at once
// or a random moment later: the directory holds the source alone each time,
// or, for a copy that was over before the signal came, the whole target.
TEST_F(FileOpsOnDrive, ACopyKilledAtAnyMomentLeavesNoTargetAndNoStrayFile) {
    constexpr int Steps = 16;
    std::string bytes = Bytes(Steps * Step, 11);
    tree.File("d/src.bin", bytes);
    std::mt19937 random(2024);
    int cut = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            stepsTold = pipeFds[1];
            FileOpCopy(Name("SRC.BIN"), Name("COPY.BIN"), TellStep);
            pause();  // killed here at the latest
            _exit(0);
        }
        close(pipeFds[1]);
        int after = static_cast<int>(random() % Steps);
        char step = 0;
        for (int i = 0; i < after && read(pipeFds[0], &step, 1) == 1; ++i) {
        }
        if (random() % 2 == 0) usleep(static_cast<useconds_t>(random() % 3000));
        kill(child, SIGKILL);
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        Names names = tree.List("d");
        if (names.size() == 2 && names[0] == "copy.bin") {
            EXPECT_TRUE(tree.Read("d/copy.bin") == bytes) << "a target that is not whole";
            std::filesystem::remove(tree.Path("d/copy.bin"));
        } else {
            EXPECT_EQ(names, Names{"src.bin"});
            ++cut;
        }
    }
    EXPECT_GT(cut, 12) << "too few copies were cut in the middle";
}
