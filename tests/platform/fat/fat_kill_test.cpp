// A child process copies files onto an image through the FAT volume (and
// erases, makes directories, moves files) and is killed with SIGKILL at a
// random moment; fsck.fat -n may then find lost clusters and a wrong free
// count, and nothing else.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "platform/fat/fat_image_fixture.h"

namespace {

// What fsck.fat may say of an image whose writer was killed: clusters no
// entry reaches, a free count behind (which it would correct), and the FAT copies differing while a
// sector had reached the first copy and not yet the second.
bool AllowedAfterKill(const std::string& line) {
    for (const char* allowed : {"Reclaimed ", "Free cluster summary", "Leaving filesystem unchanged",
                                "  Auto-correcting.", "FATs differ but appear to be intact", "  Using first FAT."}) {
        if (line.rfind(allowed, 0) == 0) return true;
    }
    return false;
}

[[noreturn]] void CopyForever(const std::string& image) {
    std::string why;
    std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
    if (!v) _exit(2);
    std::mt19937 random(static_cast<unsigned>(getpid()));
    std::string bytes = FatPattern(64 * 1024, 5);
    for (int i = 0;; ++i) {
        FatPath path = {i % 2 == 0 ? "F" + std::to_string(i) + ".BIN" : "SUB"};
        if (i % 2 != 0) path.push_back("F" + std::to_string(i) + ".BIN");
        int handle = -1;
        if (v->Create(path, handle) == 0) {
            std::size_t size = random() % (200 * 1024);
            for (std::size_t put = 0; put < size;) {
                std::size_t done = 0;
                std::size_t count = std::min<std::size_t>(size - put, 1 + random() % bytes.size());
                if (v->Write(handle, bytes.data(), count, done) != 0 || done < count) break;
                put += done;
            }
            v->Close(handle);
        }
        if (i % 3 == 2) v->Erase({"F" + std::to_string(i - 2) + ".BIN"});
        if (i % 5 == 4) v->MakeDir({"SUB", "D" + std::to_string(i)});
        if (i % 7 == 6) v->Rename({"SUB", "F" + std::to_string(i - 2) + ".BIN"}, {"M" + std::to_string(i)});
        if (i > 400) _exit(0);
    }
}

class FatKillTest : public ::testing::TestWithParam<FatKind> {};

TEST_P(FatKillTest, KilledCopyLeavesAtWorstLostClusters) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string dir = FatTempDir();
    std::string image = dir + "/disk.img";
    std::mt19937 random(18);
    for (int round = 0; round < 40; ++round) {
        std::filesystem::remove(image);
        std::string error;
        ASSERT_TRUE(FatMakeImage(GetParam(), image, error)) << error;
        ASSERT_EQ(FatRun("mmd " + FatMtools(GetParam(), image) + " ::/SUB", error), 0) << error;
        useconds_t delay = 2000 + random() % 150000;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) CopyForever(image);
        usleep(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        FatCheck check = FatFsck(GetParam(), image);
        for (const std::string& line : check.Problems) {
            EXPECT_TRUE(AllowedAfterKill(line)) << "killed after " << delay << " us: " << check.Output;
        }
    }
    std::filesystem::remove_all(dir);
}

// The signal path's drop: the entry of a file being written goes with one
// write, nothing else is touched, and what is left is at worst lost clusters.
TEST_P(FatKillTest, FileDroppedAtEndLeavesAtWorstLostClusters) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string dir = FatTempDir();
    std::string image = dir + "/disk.img";
    std::string error;
    ASSERT_TRUE(FatMakeImage(GetParam(), image, error)) << error;
    {
        std::string why;
        std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
        ASSERT_TRUE(v) << why;
        int kept = -1;
        int dropped = -1;
        ASSERT_EQ(v->Create({"KEPT.TXT"}, kept), 0);
        ASSERT_EQ(v->Close(kept), 0);
        ASSERT_EQ(v->Create({"DROPPED.BIN"}, dropped), 0);
        std::string bytes = FatPattern(300000, 6);
        std::size_t done = 0;
        ASSERT_EQ(v->Write(dropped, bytes.data(), bytes.size(), done), 0);
        v->DropCreatedAtEnd();
    }
    FatCheck check = FatFsck(GetParam(), image);
    for (const std::string& line : check.Problems) EXPECT_TRUE(AllowedAfterKill(line)) << check.Output;
    std::string listing;
    FatRun("mdir -b " + FatMtools(GetParam(), image) + " ::/", listing);
    EXPECT_EQ(listing.find("DROPPED"), std::string::npos) << listing;
    EXPECT_NE(listing.find("KEPT.TXT"), std::string::npos) << listing;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatKillTest, ::testing::Values(FatKinds()[0], FatKinds()[2]), KindName);

}  // namespace
