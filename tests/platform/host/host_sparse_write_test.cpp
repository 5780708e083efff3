// A new file written through a buffer keeps the zeros of its source as holes
// on the file systems that have them (ext4 and tmpfs here), whatever the
// sizes of the writes, and holds exactly the bytes it was given; a
// file-size limit still cuts it where a plain write would.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_sparse_write.h"

namespace {

// Runs of data ('d', bytes that are never 0) and of zeros ('z').
using Layout = std::vector<std::pair<char, std::size_t>>;

std::string BytesOf(const Layout& layout) {
    std::string bytes;
    for (const auto& [kind, size] : layout) {
        for (std::size_t i = 0; i < size; ++i) bytes += kind == 'z' ? '\0' : static_cast<char>('A' + (bytes.size() % 26));
    }
    return bytes;
}

struct SparseCase {
    const char* Name;
    Layout Runs;
    std::size_t Chunk;  // the bytes of each write
    std::size_t MostAllocated;
};

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

const SparseCase Cases[] = {
    {"HoleBetweenData", {{'d', 4 * KiB}, {'z', MiB}, {'d', 4 * KiB}}, 32 * KiB, 16 * KiB},
    {"HoleAtTheEnd", {{'d', 100}, {'z', MiB}}, 32 * KiB, 8 * KiB},
    {"OnlyZeros", {{'z', 8 * MiB}}, 32 * KiB, 4 * KiB},
    // Writes that start and end inside blocks: the zeros on either side of
    // each edge stay a hole all the same.
    {"UnalignedWrites", {{'d', 5000}, {'z', MiB}, {'d', 5000}}, 32 * KiB - 1, 24 * KiB},
    // Zeros shorter than a block are data like any other.
    {"ZerosShorterThanABlock", {{'d', 10}, {'z', 3000}, {'d', 10}}, 32 * KiB, 8 * KiB},
};

class SparseWriteTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string pattern = std::string(GetParam()) + "/dosfm-sparse-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name.data();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_P(SparseWriteTest, ZeroBlocksStayHolesAndTheBytesAreTheSame) {
    for (const SparseCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = BytesOf(c.Runs);
        std::string path = dir_ + "/" + c.Name;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        for (std::size_t at = 0; at < bytes.size(); at += c.Chunk) {
            std::size_t piece = std::min(c.Chunk, bytes.size() - at);
            std::size_t done = 0;
            ASSERT_EQ(HostWriteKeepingHoles(fd, bytes.data() + at, piece, done), 0);
            ASSERT_EQ(done, piece);
        }
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        close(fd);
        EXPECT_TRUE(ReadAll(path) == bytes) << "the file holds other bytes";
        EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, c.MostAllocated);
    }
}

// Under a file-size limit the zeros past the data are written as far as the
// limit lets them, as a plain write would: done and the size are the limit.
TEST_P(SparseWriteTest, AFileSizeLimitCutsTheZerosWhereAWriteWould) {
    constexpr rlim_t limit = 10000;
    std::string bytes = BytesOf({{'d', 4 * KiB}, {'z', 8 * KiB}});
    std::string path = dir_ + "/limited";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit fsize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fsize);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        std::size_t done = 0;
        if (fd < 0 || HostWriteKeepingHoles(fd, bytes.data(), bytes.size(), done) != 0) _exit(10);
        _exit(done == limit ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadAll(path) == bytes.substr(0, limit));
}

std::string FsName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == "/tmp" ? "Tmp" : "Tmpfs";
}

// /tmp is the machine's disk (ext4 here), /dev/shm a tmpfs.
INSTANTIATE_TEST_SUITE_P(FileSystems, SparseWriteTest, ::testing::Values("/tmp", "/dev/shm"), FsName);

}  // namespace
