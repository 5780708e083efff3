// An image that other programs write while the volume has it mounted:
// mtools between two copies on a host file system whose times have whole
// seconds only, a name taken by another program while a new file is being
// written, and the image file replaced on its path by rename or removed.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/fat/fat_image_fixture.h"

namespace {

// A new file of the bytes, written through the volume; the code of its close.
std::uint16_t MakeFile(FatVolume& v, const FatPath& path, const std::string& bytes) {
    int handle = -1;
    if (std::uint16_t error = v.Create(path, handle)) return error;
    std::size_t done = 0;
    EXPECT_EQ(v.Write(handle, bytes.data(), bytes.size(), done), 0);
    EXPECT_EQ(done, bytes.size());
    return v.Close(handle);
}

bool Listed(FatVolume& v, const FatPath& dir, const std::string& name) {
    std::vector<FatEntry> entries;
    EXPECT_EQ(v.List(dir, entries), 0);
    for (const FatEntry& e : entries) {
        if (e.Name == name) return true;
    }
    return false;
}

// An ext4 file system made with 128-byte inodes, whose times have whole
// seconds (as ext3's, and those of many USB sticks and network file
// systems), loop-mounted for the test and unmounted after it.
class CoarseTimeMount {
public:
    explicit CoarseTimeMount(const std::string& work) : file_(work + "/ext4.img"), dir_(work + "/coarse") {
        std::filesystem::create_directory(dir_);
        if (FatRun("command -v mkfs.ext4 && command -v mount", why_) != 0) {
            why_ = "needs mkfs.ext4 and mount";
            return;
        }
        if (FatRun("truncate -s 48M " + ShellQuote(file_) + " && mkfs.ext4 -q -F -I 128 " + ShellQuote(file_), why_) != 0) {
            return;
        }
        mounted_ = FatRun("mount -o loop " + ShellQuote(file_) + " " + ShellQuote(dir_), why_) == 0;
    }
    ~CoarseTimeMount() {
        if (mounted_) FatRun("umount " + ShellQuote(dir_));
    }
    CoarseTimeMount(const CoarseTimeMount&) = delete;
    CoarseTimeMount& operator=(const CoarseTimeMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Dir() const { return dir_; }

private:
    std::string file_;
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

std::int64_t ModifiedSecond(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

// dosfm copies, mtools copies within the same second, dosfm copies again:
// the image's times, size and all say nothing changed, and the volume must
// still see mtools' file and keep clear of its clusters.
TEST(FatSharedImage, WriterInTheSameSecondOfACoarseClockIsSeen) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string work = FatTempDir();
    ASSERT_FALSE(work.empty());
    {
        CoarseTimeMount mount(work);
        if (!mount.Mounted()) GTEST_SKIP() << "no loop mount of an ext4 with 128-byte inodes here: " << mount.Why();
        const FatKind& kind = FatKinds()[0];
        std::string image = mount.Dir() + "/disk.img";
        std::string error;
        ASSERT_TRUE(FatMakeImage(kind, image, error)) << error;
        FatWriteFile(work + "/y", FatPattern(30000, 72));
        bool sameSecond = false;
        for (int round = 0; round < 5 && !sameSecond; ++round) {
            std::string why;
            std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
            ASSERT_TRUE(v) << why;
            // Early in a second, so that the three steps share it.
            while (std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1) >
                   std::chrono::milliseconds(200)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::string n = std::to_string(round);
            ASSERT_EQ(MakeFile(*v, {"S1_" + n + ".TXT"}, FatPattern(1000, 70)), 0);
            std::int64_t second = ModifiedSecond(image);
            ASSERT_EQ(FatRun("mcopy " + FatMtools(kind, image) + " " + ShellQuote(work + "/y") + " ::/Y_" + n + ".TXT", error), 0)
                << error;
            sameSecond = ModifiedSecond(image) == second;
            ASSERT_EQ(MakeFile(*v, {"S2_" + n + ".TXT"}, FatPattern(30000, 71)), 0);
            v.reset();
            FatCheck check = FatFsck(kind, image);
            EXPECT_TRUE(check.Problems.empty()) << "round " << round << "\n" << check.Output;
            for (const auto& [name, bytes] : {std::pair{"S1_" + n + ".TXT", FatPattern(1000, 70)},
                                              std::pair{"Y_" + n + ".TXT", FatPattern(30000, 72)},
                                              std::pair{"S2_" + n + ".TXT", FatPattern(30000, 71)}}) {
                std::filesystem::remove(work + "/out");
                FatRun("mcopy -n " + FatMtools(kind, image) + " ::/" + name + " " + ShellQuote(work + "/out"));
                EXPECT_TRUE(FatReadFile(work + "/out") == bytes) << name;
            }
        }
        if (!sameSecond) GTEST_SKIP() << "mtools never wrote within the second of the volume's write";
    }
    std::filesystem::remove_all(work);
}

// Another program gives an entry the new file's name, or takes the free
// entry held for it, while the file is written: at its close the name is
// not taken from the other file, and a free entry is found anew.
struct WhileOpenCase {
    const char* Name;
    const char* OtherName;     // what mtools copies in meanwhile
    std::uint16_t CloseCode;   // of the volume's new file, NEW.BIN
};

void PrintTo(const WhileOpenCase& c, std::ostream* out) { *out << c.Name; }

class FatWhileOpenTest : public FatImageBase, public ::testing::WithParamInterface<std::tuple<FatKind, WhileOpenCase>> {
public:
    const FatKind& Kind() const override { return std::get<0>(GetParam()); }
};

TEST_P(FatWhileOpenTest, OtherWriterKeepsItsFile) {
    const WhileOpenCase& c = std::get<1>(GetParam());
    FatVolume& v = Mounted();
    int handle = -1;
    ASSERT_EQ(v.Create({"SUB", "NEW.BIN"}, handle), 0);
    std::string ours = FatPattern(40000, 80);
    std::size_t done = 0;
    ASSERT_EQ(v.Write(handle, ours.data(), ours.size(), done), 0);
    FatWriteFile(work_ + "/other", FatPattern(25000, 81));
    std::string out;
    ASSERT_EQ(FatRun("mcopy " + Mt() + " " + ShellQuote(work_ + "/other") + " ::/SUB/" + c.OtherName, out), 0) << out;
    EXPECT_EQ(v.Close(handle), c.CloseCode);
    Unmount();
    ExpectClean(c.Name);
    EXPECT_TRUE(Mtype(std::string("SUB/") + c.OtherName) == FatPattern(25000, 81));
    if (c.CloseCode == 0) {
        EXPECT_TRUE(Mtype("SUB/NEW.BIN") == ours);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FatWhileOpenTest,
                         ::testing::Combine(::testing::Values(FatKinds()[0], FatKinds()[2]),
                                            ::testing::Values(WhileOpenCase{"NameTaken", "NEW.BIN", kFatFileExists},
                                                              WhileOpenCase{"OtherName", "OTHER.BIN", 0})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// The image file replaced on its path, as rsync, save-as tools and cp with
// mv do: the next operation mounts the new file, or only reads while the
// path names no FAT image; writes never go to the file no name leads to.
using FatReplacedTest = FatImageTest;

TEST_P(FatReplacedTest, NewFileOnThePathIsMountedAndHeld) {
    FatVolume& v = Mounted();
    ASSERT_EQ(MakeFile(v, {"BEFORE.BIN"}, FatPattern(3000, 90)), 0);
    std::string fresh = work_ + "/fresh.img";
    std::string out;
    ASSERT_EQ(FatRun("cp " + ShellQuote(image_) + " " + ShellQuote(fresh), out), 0) << out;
    FatWriteFile(work_ + "/added", FatPattern(12000, 91));
    ASSERT_EQ(FatRun("mcopy " + FatMtools(Kind(), fresh) + " " + ShellQuote(work_ + "/added") + " ::/ADDED.BIN", out), 0)
        << out;
    ASSERT_EQ(rename(fresh.c_str(), image_.c_str()), 0);

    EXPECT_TRUE(Listed(v, {}, "ADDED.BIN"));
    EXPECT_FALSE(v.ReadOnly());
    ASSERT_EQ(MakeFile(v, {"AFTER.BIN"}, FatPattern(20000, 92)), 0);
    int other = open(image_.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the new file is not held";
    close(other);
    Unmount();
    ExpectClean("after writes into the new file");
    EXPECT_TRUE(Mtype("BEFORE.BIN") == FatPattern(3000, 90));
    EXPECT_TRUE(Mtype("ADDED.BIN") == FatPattern(12000, 91));
    EXPECT_TRUE(Mtype("AFTER.BIN") == FatPattern(20000, 92));
}

TEST_P(FatReplacedTest, PathWithoutAnImageOnlyReadsUntilOneIsBack) {
    struct Replacement {
        const char* Name;
        void (*Put)(const std::string& image);
    };
    const Replacement replacements[] = {
        {"no FAT file system", [](const std::string& image) {
             FatWriteFile(image + ".new", "not a disk\n");
             ASSERT_EQ(rename((image + ".new").c_str(), image.c_str()), 0);
         }},
        {"removed", [](const std::string& image) { ASSERT_EQ(unlink(image.c_str()), 0); }},
    };
    std::string saved = work_ + "/saved.img";
    std::string out;
    ASSERT_EQ(FatRun("cp " + ShellQuote(image_) + " " + ShellQuote(saved), out), 0) << out;
    for (const Replacement& r : replacements) {
        SCOPED_TRACE(r.Name);
        FatVolume& v = Mounted();
        ASSERT_FALSE(v.ReadOnly());
        r.Put(image_);
        int handle = -1;
        EXPECT_EQ(v.Create({"LOST.BIN"}, handle), kFatAccessDenied);
        EXPECT_EQ(v.MakeDir({"LOSTDIR"}), kFatAccessDenied);
        EXPECT_TRUE(v.ReadOnly());
        EXPECT_EQ(v.ReadOnlyWhy(), FatReadOnlyWhy::Replaced);
        // What the open file holds is still read.
        EXPECT_TRUE(Listed(v, {"SUB"}, "BIG.BIN"));

        ASSERT_EQ(FatRun("cp " + ShellQuote(saved) + " " + ShellQuote(image_ + ".new") + " && mv " +
                             ShellQuote(image_ + ".new") + " " + ShellQuote(image_),
                         out),
                  0)
            << out;
        ASSERT_EQ(MakeFile(v, {"BACK.BIN"}, FatPattern(5000, 93)), 0);
        EXPECT_FALSE(v.ReadOnly());
        Unmount();
        ExpectClean(r.Name);
        EXPECT_TRUE(Mtype("BACK.BIN") == FatPattern(5000, 93));
        ASSERT_EQ(FatRun("cp " + ShellQuote(saved) + " " + ShellQuote(image_), out), 0) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatReplacedTest, ::testing::Values(FatKinds()[0], FatKinds()[1]), KindName);

}  // namespace
