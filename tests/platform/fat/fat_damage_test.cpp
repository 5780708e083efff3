// Damaged and foreign images: the FAT volume refuses what holds no usable
// FAT file system, with the reason, and lists and reads a damaged one to its
// end without a crash or a hang, giving the read fault where a chain breaks.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "platform/fat/fat_image_fixture.h"

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

// Byte patches of an image, read and written in place.
class Patcher {
public:
    explicit Patcher(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
        std::uint8_t boot[512] = {};
        EXPECT_EQ(pread(fd_, boot, sizeof boot, 0), 512);
        sectorSize_ = Le16(boot + 11);
        reserved_ = Le16(boot + 14);
        fats_ = boot[16];
        fatSectors_ = Le16(boot + 22);
        rootEntries_ = Le16(boot + 17);
        perCluster_ = boot[13];
    }
    ~Patcher() { close(fd_); }
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    void Put(std::uint64_t offset, std::initializer_list<std::uint8_t> bytes) const {
        std::vector<std::uint8_t> data(bytes);
        EXPECT_EQ(pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(data.size()));
    }
    void Put16(std::uint64_t offset, std::uint32_t value) const {
        Put(offset, {std::uint8_t(value), std::uint8_t(value >> 8)});
    }

    // FAT12 entries, in every copy.
    void SetFat12(std::uint32_t cluster, std::uint32_t value) const {
        for (std::uint32_t copy = 0; copy < fats_; ++copy) {
            std::uint64_t at = std::uint64_t(reserved_ + copy * fatSectors_) * sectorSize_ + cluster * 3 / 2;
            std::uint8_t pair[2];
            EXPECT_EQ(pread(fd_, pair, 2, static_cast<off_t>(at)), 2);
            if (cluster & 1) {
                pair[0] = std::uint8_t((pair[0] & 0x0F) | (value & 0x0F) << 4);
                pair[1] = std::uint8_t(value >> 4);
            } else {
                pair[0] = std::uint8_t(value);
                pair[1] = std::uint8_t((pair[1] & 0xF0) | (value >> 8 & 0x0F));
            }
            EXPECT_EQ(pwrite(fd_, pair, 2, static_cast<off_t>(at)), 2);
        }
    }

    // The offset of the root entry with the 11-byte name, and its start cluster.
    std::uint64_t RootEntry(const char* name, std::uint32_t& cluster) const {
        std::uint64_t root = std::uint64_t(reserved_ + fats_ * fatSectors_) * sectorSize_;
        return EntryIn(root, rootEntries_, name, cluster);
    }
    std::uint64_t ClusterEntry(std::uint32_t dirCluster, const char* name, std::uint32_t& cluster) const {
        return EntryIn(ClusterAt(dirCluster), sectorSize_ * perCluster_ / 32, name, cluster);
    }
    std::uint64_t ClusterAt(std::uint32_t cluster) const {
        std::uint64_t root = std::uint64_t(reserved_ + fats_ * fatSectors_) * sectorSize_;
        return root + rootEntries_ * 32 + std::uint64_t(cluster - 2) * sectorSize_ * perCluster_;
    }

private:
    std::uint64_t EntryIn(std::uint64_t at, std::uint32_t count, const char* name, std::uint32_t& cluster) const {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t e[32];
            EXPECT_EQ(pread(fd_, e, 32, static_cast<off_t>(at + i * 32)), 32);
            if (std::memcmp(e, name, 11) == 0) {
                cluster = Le16(e + 26);
                return at + i * 32;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }

    int fd_;
    std::uint32_t sectorSize_ = 512, reserved_ = 1, fats_ = 2, fatSectors_ = 9, rootEntries_ = 224, perCluster_ = 1;
};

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
             p.SetFat12(big + 3, big + 3);
         },
         100},
        {"FileChainLoopsBack",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat12(big + 20, big + 1);
         },
         100},
        {"ChainPointsOutsideTheFat",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat12(big, 0xF00);
         },
         100},
        {"ChainRunsIntoAFreeCluster",
         [](const Patcher& p) {
             std::uint32_t sub = 0, big = 0;
             p.RootEntry("SUB        ", sub);
             p.ClusterEntry(sub, "BIG     BIN", big);
             p.SetFat12(big + 1, 0);
         },
         100},
        {"FileStartsOutsideTheDisk",
         [](const Patcher& p) {
             std::uint32_t c = 0;
             p.Put16(p.RootEntry("HIDDEN  SYS", c) + 26, 0xFF0);
         },
         100},
        {"DirectoryStartsOutsideTheDisk",
         [](const Patcher& p) {
             std::uint32_t c = 0;
             p.Put16(p.RootEntry("SUB        ", c) + 26, 0xFFE);
         },
         100},
        {"DirectoryChainLoops",
         [](const Patcher& p) {
             std::uint32_t sub = 0;
             p.RootEntry("SUB        ", sub);
             p.SetFat12(sub, sub);
             // Its unused entries marked deleted, so the walk goes on into the loop.
             for (int i = 8; i < 16; ++i) p.Put(p.ClusterAt(sub) + i * 32, {0xE5});
         },
         100},
        {"FileLongerThanTheDisk",
         [](const Patcher& p) {
             std::uint32_t c = 0;
             std::uint64_t at = p.RootEntry("READONLYTXT", c);
             p.Put(at + 28, {0xFF, 0xFF, 0xFF, 0xFF});
         },
         100},
    };
    return cases;
}

class FatDamageTest : public FatImageBase, public ::testing::WithParamInterface<DamageCase> {
public:
    const FatKind& Kind() const override { return FatKinds()[0]; }
};

TEST_P(FatDamageTest, ListedAndReadToTheEndWithTheReadFault) {
    {
        Patcher patch(image_);
        GetParam().Damage(patch);
    }
    FatVolume& v = Mounted();
    std::vector<std::uint16_t> errors = WalkAll(v, {});
    ASSERT_FALSE(errors.empty());
    for (std::uint16_t error : errors) EXPECT_EQ(error, GetParam().Expected);
    // Changes still end, and never make it worse than fsck can mend.
    EXPECT_EQ(v.MakeDir({"AFTER"}), 0);
    std::int64_t free = v.FreeBytes();
    EXPECT_GE(free, 0);
    v.Erase({"SUB", "BIG.BIN"});
    v.Erase({"HIDDEN.SYS"});
    v.Erase({"READONLY.TXT"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FatDamageTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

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
        Patcher patch(image_);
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
