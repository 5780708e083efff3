// Damaged and foreign images: the FAT volume refuses what holds no usable
// FAT file system, with the reason, and lists and reads a damaged one (FAT12,
// FAT16 and FAT32) to its end without a crash or a hang, giving the read
// fault where a chain breaks, and its changes add no problem to what fsck
// found there before.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <tuple>

#include "platform/fat/fat_image_fixture.h"
#include "platform/fat/fat_patcher.h"

namespace {

// Everything the volume shows, walked as a user would: every directory
// listed, every file read to its end. The first error of each, in order.
std::vector<std::uint16_t> WalkAll(FatVolume& v, const FatPath& dir, int depth = 0) {
    std::vector<std::uint16_t> errors;
    std::vector<FatEntry> entries;
    std::uint16_t listed = v.List(dir, entries);
    if (listed != 0) errors.push_back(listed);
    std::set<std::string> names;
    for (const FatEntry& e : entries) EXPECT_TRUE(names.insert(e.Name).second) << "listed twice: " << e.Name;
    for (const FatEntry& e : entries) {
        if (e.Name == "." || e.Name == "..") continue;
        FatPath path = dir;
        path.push_back(e.Name);
        if ((e.Attr & 0x10) != 0) {
            if (depth < 8) {
                std::vector<std::uint16_t> inner = WalkAll(v, path, depth + 1);
                errors.insert(errors.end(), inner.begin(), inner.end());
            }
            continue;
        }
        if ((e.Attr & 0x05) != 0) continue;  // read-only and system files do not open
        int handle = -1;
        std::uint16_t opened = v.OpenRead(path, handle);
        if (opened != 0) {
            errors.push_back(opened);
            continue;
        }
        char buffer[4096];
        std::size_t done = 0;
        std::uint64_t total = 0;
        std::uint16_t error = 0;
        do {
            error = v.Read(handle, buffer, sizeof buffer, done);
            total += done;
        } while (error == 0 && done > 0);
        EXPECT_LE(total, e.Size);
        if (error != 0) errors.push_back(error);
        v.Close(handle);
    }
    return errors;
}

struct DamageCase {
    const char* Name;
    std::function<void(const Patcher&)> Damage;
    std::uint16_t Expected;  // the read fault, or 0 where the damage must go unnoticed
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.Name; }

const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"FileChainLoopsOnItself",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat(big + 3, big + 3);
         },
         100},
        {"FileChainLoopsBack",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat(big + 5, big + 1);
         },
         100},
        {"ChainPointsOutsideTheFat",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat(big, p.Beyond());
         },
         100},
        {"ChainRunsIntoAFreeCluster",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat(big + 1, 0);
         },
         100},
        {"FileStartsOutsideTheDisk",
         [](const Patcher& p) {
             std::uint32_t c = 0;
             std::uint64_t at = p.RootEntry("HIDDEN  SYS", c);
             p.SetStart(at, p.Beyond());
             p.Put(at + 11, {0x20});  // so that it opens
         },
         100},
        {"DirectoryStartsOutsideTheDisk",
         [](const Patcher& p) {
             std::uint32_t c = 0;
             p.SetStart(p.RootEntry("SUB        ", c), p.Beyond() + 1);
         },
         100},
        {"DirectoryChainLoops",
         [](const Patcher& p) {
             std::uint32_t sub = 0;
             p.RootEntry("SUB        ", sub);
             p.SetFat(sub, sub);
             // Its unused entries marked deleted, so the walk goes on into the loop.
             for (std::uint32_t i = 8; i < p.ClusterBytes() / 32; ++i) p.Put(p.ClusterAt(sub) + i * 32, {0xE5});
         },
         100},
        {"FileLongerThanTheDisk",
         [](const Patcher& p) {
             std::uint32_t c = 0;
             std::uint64_t at = p.RootEntry("READONLYTXT", c);
             p.Put(at + 28, {0xFF, 0xFF, 0xFF, 0xFF});
             p.Put(at + 11, {0x20});
         },
         100},
    };
    return cases;
}

// The kinds of problem fsck reports, its numbers left out.
std::set<std::string> ProblemKinds(const FatCheck& check) {
    std::set<std::string> kinds;
    for (std::string line : check.Problems) {
        for (char& c : line) {
            if (c >= '0' && c <= '9') c = '#';
        }
        kinds.insert(line);
    }
    return kinds;
}

class FatDamageTest : public FatImageBase, public ::testing::WithParamInterface<std::tuple<FatKind, DamageCase>> {
public:
    const FatKind& Kind() const override { return std::get<0>(GetParam()); }
};

TEST_P(FatDamageTest, ListedAndReadToTheEndWithTheReadFault) {
    const DamageCase& c = std::get<1>(GetParam());
    {
        Patcher patch(image_, Kind());
        c.Damage(patch);
    }
    std::set<std::string> before = ProblemKinds(FatFsck(Kind(), image_));
    FatVolume& v = Mounted();
    std::vector<std::uint16_t> errors = WalkAll(v, {});
    ASSERT_FALSE(errors.empty());
    for (std::uint16_t error : errors) EXPECT_EQ(error, c.Expected);
    // Changes still end, and add nothing to what fsck found before.
    EXPECT_EQ(v.MakeDir({"AFTER"}), 0);
    std::int64_t free = v.FreeBytes();
    EXPECT_GE(free, 0);
    v.Erase({"SUB", "BIG.BIN"});
    v.Erase({"HIDDEN.SYS"});
    v.Erase({"READONLY.TXT"});
    Unmount();
    FatCheck after = FatFsck(Kind(), image_);
    for (const std::string& problem : ProblemKinds(after)) {
        EXPECT_TRUE(before.count(problem) != 0) << "new: " << problem << "\n" << after.Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FatDamageTest,
                         ::testing::Combine(::testing::Values(FatKinds()[0], FatKinds()[1], FatKinds()[2]),
                                            ::testing::ValuesIn(DamageCases())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// Parameter blocks no FAT driver could use, and disks of another kind.
struct RefusedCase {
    const char* Name;
    std::function<void(const Patcher&)> Damage;
    const char* Why;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.Name; }

const std::vector<RefusedCase>& RefusedCases() {
    static const std::vector<RefusedCase> cases = {
        {"SectorSizeNotAPowerOfTwo", [](const Patcher& p) { p.Put16(11, 1000); }, "no FAT file system"},
        {"SectorSizeTooSmall", [](const Patcher& p) { p.Put16(11, 256); }, "no FAT file system"},
        {"SectorSizeTooLarge", [](const Patcher& p) { p.Put16(11, 8192); }, "no FAT file system"},
        {"NoSectorsPerCluster", [](const Patcher& p) { p.Put(13, {0}); }, "no FAT file system"},
        {"ThreeSectorsPerCluster", [](const Patcher& p) { p.Put(13, {3}); }, "no FAT file system"},
        {"NoFats", [](const Patcher& p) { p.Put(16, {0}); }, "no FAT file system"},
        {"NoReservedSectors", [](const Patcher& p) { p.Put16(14, 0); }, "no FAT file system"},
        {"FatTooSmallForTheClusters", [](const Patcher& p) { p.Put16(22, 1); }, "no FAT file system"},
        {"NoSectors", [](const Patcher& p) { p.Put16(19, 0); }, "no FAT file system"},
        {"NoRootEntries", [](const Patcher& p) { p.Put16(17, 0); }, "no FAT file system"},
        {"AreasBeyondTheVolume", [](const Patcher& p) { p.Put16(14, 3000); }, "no FAT file system"},
        {"GptDisk",
         [](const Patcher& p) {
             p.Put(0, {0});
             p.Put(446 + 4, {0xEE});
             p.Put(446 + 8, {1});
         },
         "a GPT disk"},
        {"ExtendedPartitionOnly",
         [](const Patcher& p) {
             p.Put(0, {0});
             p.Put(446 + 4, {0x0F});
             p.Put(446 + 8, {0, 8});
         },
         "an extended partition"},
        {"MbrWhosePartitionHoldsNoFat",
         [](const Patcher& p) {
             p.Put(0, {0});
             p.Put(446 + 4, {0x0C});
             p.Put(446 + 8, {0, 8});
         },
         "no FAT file system in its first FAT partition"},
        {"NoBootSignature", [](const Patcher& p) { p.Put(0, {0, 0, 0}); p.Put(510, {0, 0}); }, "no FAT file system"},
    };
    return cases;
}

class FatRefusedTest : public FatImageBase, public ::testing::WithParamInterface<RefusedCase> {
public:
    const FatKind& Kind() const override { return FatKinds()[0]; }
};

TEST_P(FatRefusedTest, MountIsRefusedWithTheReason) {
    {
        Patcher patch(image_, Kind());
        GetParam().Damage(patch);
    }
    std::string before = FatReadFile(image_);
    std::string why;
    EXPECT_EQ(FatVolume::Mount(image_, why), nullptr);
    EXPECT_EQ(why, GetParam().Why);
    EXPECT_TRUE(FatReadFile(image_) == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FatRefusedTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FatMount, FilesThatAreNoDiskAreRefused) {
    std::string dir = FatTempDir();
    ASSERT_FALSE(dir.empty());
    std::string why;
    EXPECT_EQ(FatVolume::Mount(dir + "/missing.img", why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(FatVolume::Mount(dir, why), nullptr);
    EXPECT_EQ(why, "not a regular file");
    ASSERT_EQ(mkfifo((dir + "/fifo.img").c_str(), 0644), 0);
    EXPECT_EQ(FatVolume::Mount(dir + "/fifo.img", why), nullptr);
    EXPECT_EQ(why, "not a regular file");
    FatWriteFile(dir + "/empty.img", "");
    EXPECT_EQ(FatVolume::Mount(dir + "/empty.img", why), nullptr);
    EXPECT_EQ(why, "no FAT file system");
    FatWriteFile(dir + "/text.img", std::string(5000, 'x'));
    EXPECT_EQ(FatVolume::Mount(dir + "/text.img", why), nullptr);
    EXPECT_EQ(why, "no FAT file system");
    std::filesystem::remove_all(dir);
}

}  // namespace
