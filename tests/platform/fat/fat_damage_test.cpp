// Damaged and foreign images: the FAT volume refuses what holds no usable
// FAT file system, with the reason, and lists and reads a damaged one (FAT12,
// FAT16 and FAT32) to its end without a crash or a hang, giving the read
// fault where a chain breaks, and its changes add no problem to what fsck
// found there before.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// The first cluster of SUB\BIG.BIN, the file whose chain the chain cases damage.
std::uint32_t BigBinCluster(const Patcher& p) {
    std::uint32_t sub = 0, big = 0;
    p.RootEntry("SUB        ", sub);
    p.ClusterEntry(sub, "BIG     BIN", big);
    return big;
}

const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"FileChainLoopsOnItself",
         [](const Patcher& p) {
             std::uint32_t big = BigBinCluster(p);
             p.SetFat(big + 3, big + 3);
         },
         100},
        {"FileChainLoopsBack",
         [](const Patcher& p) {
             std::uint32_t big = BigBinCluster(p);
             p.SetFat(big + 5, big + 1);
         },
         100},
        {"ChainPointsOutsideTheFat",
         [](const Patcher& p) {
             std::uint32_t big = BigBinCluster(p);
             p.SetFat(big, p.Beyond());
         },
         100},
        {"ChainRunsIntoAFreeCluster",
         [](const Patcher& p) {
             std::uint32_t big = BigBinCluster(p);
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

// Entries another system or a hostile hand put in a directory.
using FatForeignEntryTest = FatImageTest;

// A name field with bytes DOS never puts there: beside a real SUB\IN.TXT an
// entry stored as "SUB\IN  TXT", beside a real REAL.A one stored as
// "REAL.A", and others a path would read as syntax. Each name handed out
// finds the very entry it was handed out for, and no other.
TEST_P(FatForeignEntryTest, StoredNamesNeverLeadToAnotherEntry) {
    std::string out;
    FatWriteFile(work_ + "/in", FatPattern(410, 41));
    FatWriteFile(work_ + "/real", FatPattern(420, 42));
    ASSERT_EQ(FatRun("mcopy " + Mt() + " " + ShellQuote(work_ + "/in") + " ::/SUB/IN.TXT", out), 0) << out;
    ASSERT_EQ(FatRun("mcopy " + Mt() + " " + ShellQuote(work_ + "/real") + " ::/REAL.A", out), 0) << out;
    const char* odd[] = {"SUB\\IN  TXT", "REAL.A     ", "SUB/IN  TXT", "*       TXT", "A:B     TXT", "sub     TXT", "IN?     TXT"};
    {
        Patcher p(image_, Kind());
        for (const char* name : odd) {
            std::uint64_t at = p.RootFree(0);
            p.PutBytes(at, name, 11);
            p.Put(at + 11, {0x20});
        }
    }
    std::string before = FatReadFile(image_);
    FatVolume& v = Mounted();
    std::vector<FatEntry> entries;
    ASSERT_EQ(v.List({}, entries), 0);
    std::set<std::string> names;
    for (const FatEntry& e : entries) {
        SCOPED_TRACE(e.Name);
        EXPECT_TRUE(names.insert(e.Name).second) << "listed twice";
        EXPECT_EQ(e.Name.find_first_of("\\/:*?"), std::string::npos);
        FatEntry found;
        ASSERT_EQ(v.Stat({e.Name}, found), 0);
        EXPECT_EQ(found.Size, e.Size);
        EXPECT_EQ(found.Attr, e.Attr);
    }
    EXPECT_TRUE(names.count("REAL.A") != 0);
    FatEntry real;
    ASSERT_EQ(v.Stat({"REAL.A"}, real), 0);
    EXPECT_EQ(real.Size, 420u);
    FatEntry odd1;
    EXPECT_EQ(v.Stat({"SUB\\IN.TXT"}, odd1), kFatFileNotFound);
    EXPECT_EQ(v.Erase({"SUB\\IN.TXT"}), kFatFileNotFound);
    EXPECT_EQ(v.Rename({"SUB/IN.TXT"}, {"X.TXT"}), kFatFileNotFound);
    Unmount();
    EXPECT_TRUE(FatReadFile(image_) == before);
    EXPECT_EQ(Mtype("SUB/IN.TXT"), FatPattern(410, 41));
}

// A long-name entry of the format: sequence byte, checksum, letters of a.
void PutLongPart(const Patcher& p, std::uint64_t at, std::uint8_t sequence, std::uint8_t checksum) {
    std::uint8_t e[32];
    std::memset(e, 0, sizeof e);
    for (int i : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) e[i] = 'a';
    e[0] = sequence;
    e[11] = 0x0F;
    e[13] = checksum;
    p.PutBytes(at, e, sizeof e);
}

std::uint8_t ShortChecksum(const char* name) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + std::uint8_t(name[i]));
    return sum;
}

// A hostile run of 70 long-name entries that belong to no entry, then the
// two that belong to HOSTILE.TXT; then one whose checksum is not PLAIN.TXT's.
// Each erase removes its entry's own long name and nothing else.
TEST_P(FatForeignEntryTest, EraseRemovesOnlyTheLongNameThatBelongsToTheEntry) {
    std::vector<std::uint64_t> slots;
    std::string before;
    {
        Patcher p(image_, Kind());
        for (std::uint32_t i = 0; i < 75; ++i) slots.push_back(p.RootFree(i));
        for (std::uint32_t i = 1; i < slots.size(); ++i) ASSERT_EQ(slots[i], slots[i - 1] + 32);
        const char* hostile = "HOSTILE TXT";
        const char* plain = "PLAIN   TXT";
        for (int i = 0; i < 70; ++i) PutLongPart(p, slots[i], std::uint8_t((i % 20 == 0 ? 0x40 : 0) | (20 - i % 20)), ShortChecksum(hostile));
        PutLongPart(p, slots[70], 0x42, ShortChecksum(hostile));
        PutLongPart(p, slots[71], 0x01, ShortChecksum(hostile));
        p.PutBytes(slots[72], hostile, 11);
        p.Put(slots[72] + 11, {0x20});
        PutLongPart(p, slots[73], 0x41, std::uint8_t(ShortChecksum(plain) + 1));
        p.PutBytes(slots[74], plain, 11);
        p.Put(slots[74] + 11, {0x20});
    }
    before = FatReadFile(image_);
    FatVolume& v = Mounted();
    EXPECT_EQ(v.Erase({"HOSTILE.TXT"}), 0);
    EXPECT_EQ(v.Erase({"PLAIN.TXT"}), 0);
    Unmount();
    std::string after = FatReadFile(image_);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        bool removed = i >= 70 && i != 73;
        EXPECT_EQ(static_cast<std::uint8_t>(after[slots[i]]), removed ? 0xE5 : static_cast<std::uint8_t>(before[slots[i]]));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatForeignEntryTest, ::testing::Values(FatKinds()[0], FatKinds()[2]), KindName);

// An MBR of two partitions, each (byte offset, bytes), type 06h.
void WriteTwoPartitions(const std::string& path, std::uint64_t bytes, std::uint64_t first, std::uint64_t firstBytes,
                        std::uint64_t second, std::uint64_t secondBytes) {
    std::uint8_t mbr[512] = {};
    const std::uint64_t parts[2][2] = {{first, firstBytes}, {second, secondBytes}};
    for (int p = 0; p < 2; ++p) {
        std::uint8_t* e = mbr + 446 + 16 * p;
        e[4] = 0x06;
        for (int i = 0; i < 4; ++i) {
            e[8 + i] = std::uint8_t((parts[p][0] / 512) >> (8 * i));
            e[12 + i] = std::uint8_t((parts[p][1] / 512) >> (8 * i));
        }
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, mbr, sizeof mbr, 0), 512);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
    close(fd);
}

// A partition shrunk without its file system: 4 MiB of FAT in a 2 MiB
// partition, the next partition right after it. The volume only reads,
// says why, reads nothing of the neighbour as its own, and the neighbour's
// file reads back whole.
TEST(FatConfinement, FileSystemLargerThanItsPartitionIsOnlyRead) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string dir = FatTempDir();
    std::string image = dir + "/disk.img";
    std::string out;
    const std::uint64_t mib = 1 << 20;
    WriteTwoPartitions(image, 8 * mib, mib, 2 * mib, 3 * mib, 2 * mib);
    FatWriteFile(dir + "/big", FatPattern(3500000, 51));
    FatWriteFile(dir + "/neighbour", FatPattern(5000, 52));
    ASSERT_EQ(FatRun("mkfs.fat -C " + ShellQuote(dir + "/one.img") + " 4096", out), 0) << out;
    ASSERT_EQ(FatRun("mcopy -i " + ShellQuote(dir + "/one.img") + " " + ShellQuote(dir + "/big") + " ::/BIG.BIN", out), 0) << out;
    ASSERT_EQ(FatRun("mkfs.fat -C " + ShellQuote(dir + "/two.img") + " 2048", out), 0) << out;
    ASSERT_EQ(FatRun("mcopy -i " + ShellQuote(dir + "/two.img") + " " + ShellQuote(dir + "/neighbour") + " ::/NEIGH.TXT", out), 0) << out;
    ASSERT_EQ(FatRun("dd if=" + ShellQuote(dir + "/one.img") + " of=" + ShellQuote(image) + " bs=1M seek=1 conv=notrunc status=none", out), 0);
    ASSERT_EQ(FatRun("dd if=" + ShellQuote(dir + "/two.img") + " of=" + ShellQuote(image) + " bs=1M seek=3 conv=notrunc status=none", out), 0);
    std::string before = FatReadFile(image);
    {
        std::string why;
        ::testing::internal::CaptureStderr();
        std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
        std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(v) << why;
        EXPECT_TRUE(v->ReadOnly());
        EXPECT_EQ(v->ReadOnlyWhy(), FatReadOnlyWhy::Oversized);
        EXPECT_NE(said.find("larger than its partition"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        int handle = -1;
        EXPECT_EQ(v->Create({"NEW.BIN"}, handle), kFatAccessDenied);
        EXPECT_EQ(v->MakeDir({"NEWDIR"}), kFatAccessDenied);
        EXPECT_EQ(v->Erase({"BIG.BIN"}), kFatAccessDenied);
        // The file's clusters past the partition's end are not read from the neighbour.
        ASSERT_EQ(v->OpenRead({"BIG.BIN"}, handle), 0);
        std::string bytes(3500000, '\0');
        std::size_t done = 0;
        EXPECT_EQ(v->Read(handle, bytes.data(), bytes.size(), done), kFatReadFault);
        EXPECT_LT(done, 2 * mib);
        EXPECT_TRUE(bytes.compare(0, done, FatPattern(3500000, 51), 0, done) == 0);
        v->Close(handle);
    }
    EXPECT_TRUE(FatReadFile(image) == before);
    std::filesystem::remove(dir + "/out");
    ASSERT_EQ(FatRun("mcopy -n -i " + ShellQuote(image + "@@" + std::to_string(3 * mib)) + " ::/NEIGH.TXT " + ShellQuote(dir + "/out"), out), 0) << out;
    EXPECT_TRUE(FatReadFile(dir + "/out") == FatPattern(5000, 52));
    std::filesystem::remove_all(dir);
}

}  // namespace
