// Images made and filled by mkfs.fat and mtools, listed and read through the
// FAT volume, with mtools as the judge of what is on them.

#include <gtest/gtest.h>

#include "platform/fat/fat_image_fixture.h"

namespace {

using FatListTest = FatImageTest;

// Walks the root, a subdirectory and one nested below it, and matches the volume's entries with
// mdir's by position, so order counts as much as content. The codes of Stat for the root, a hidden
// file and missing paths follow.
TEST_P(FatListTest, ListingShowsWhatMdirAndMattribShow) {
    FatVolume& volume = Mounted();
    for (const std::string dir : {"", "SUB", "SUB/DEEP"}) {
        std::vector<FatEntry> entries;
        ASSERT_EQ(volume.List(PathOf(dir), entries), 0) << dir;
        std::vector<MdirLine> expected = Mdir(Mt(), dir);
        // Without this, an mdir listing that came back empty would agree with an empty one from
        // the volume.
        ASSERT_FALSE(expected.empty()) << dir;
        ASSERT_EQ(entries.size(), expected.size()) << dir;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const FatEntry& e = entries[i];
            SCOPED_TRACE(dir + "/" + e.Name);
            EXPECT_EQ(e.Name, expected[i].Name);
            // Mdir gives a directory the size -1, so the 0x10 bit is turned into the same value.
            // The cast keeps the comparison signed.
            EXPECT_EQ((e.Attr & 0x10) != 0 ? -1 : static_cast<long long>(e.Size), expected[i].Size);
            EXPECT_EQ(DateText(e.Time), expected[i].Date);
            EXPECT_EQ(TimeText(e.Time), expected[i].Time);
            if (e.Name != "." && e.Name != "..") {
                EXPECT_EQ(AttributeLetters(e.Attr), Mattrib(Mt(), dir + "/" + e.Name));
            }
        }
        bool hasDots = !entries.empty() && entries[0].Name == "." && entries.size() > 1 && entries[1].Name == "..";
        // Subdirectories start with "." and "..", in that order, and the root of a FAT volume has
        // neither.
        EXPECT_EQ(hasDots, !dir.empty()) << dir;
    }
    FatEntry root;
    // The root has no directory entry of its own to read, so the empty path must yield a made-up
    // one with the directory bit alone.
    ASSERT_EQ(volume.Stat({}, root), 0);
    EXPECT_EQ(root.Attr, 0x10);
    FatEntry hidden;
    ASSERT_EQ(volume.Stat({"HIDDEN.SYS"}, hidden), 0);
    EXPECT_EQ(hidden.Attr & 0x06, 0x06);
    // Code 3 means that a directory on the way is missing or is a file, and code 2 that only the
    // last name is missing.
    EXPECT_EQ(volume.Stat({"NOWHERE", "X"}, hidden), 3);
    EXPECT_EQ(volume.Stat({"NOWHERE.TXT"}, hidden), 2);
    EXPECT_EQ(volume.Stat({"EMPTY.TXT", "X"}, hidden), 3);
}

TEST_P(FatListTest, EveryFileReadsAsMtoolsReadsIt) {
    FatVolume& volume = Mounted();
    for (const std::string dir : {"", "SUB", "SUB/DEEP"}) {
        std::vector<FatEntry> entries;
        ASSERT_EQ(volume.List(PathOf(dir), entries), 0);
        for (const FatEntry& e : entries) {
            if ((e.Attr & 0x10) != 0) continue;
            std::string path = dir.empty() ? e.Name : dir + "/" + e.Name;
            int handle = -1;
            // As DOS opens a file for reading and writing: read-only and system files do not open.
            if ((e.Attr & 0x05) != 0) {
                // 0x05 joins read-only (0x01) and system (0x04), so a file that is merely hidden
                // (0x02) goes on to be read.
                EXPECT_EQ(volume.OpenRead(PathOf(path), handle), kFatAccessDenied) << path;
                continue;
            }
            ASSERT_EQ(volume.OpenRead(PathOf(path), handle), 0) << path;
            EXPECT_EQ(volume.FileSize(handle), e.Size);
            std::string bytes;
            // 1000 is no multiple of a 512-byte sector: the second read starts 488 bytes into the
            // second sector, so reads begin and end inside sectors.
            char buffer[1000];
            std::size_t done = 0;
            do {
                ASSERT_EQ(volume.Read(handle, buffer, sizeof buffer, done), 0) << path;
                // The end of a file is code 0 with nothing read, so the last pass appends no bytes
                // and ends the loop.
                bytes.append(buffer, done);
            } while (done > 0);
            EXPECT_EQ(volume.Close(handle), 0);
            EXPECT_EQ(bytes, Mtype(path)) << path;
            EXPECT_EQ(bytes.size(), e.Size) << path;
        }
    }
    int handle = -1;
    EXPECT_EQ(volume.OpenRead({"SUB"}, handle), 5);
    EXPECT_EQ(volume.OpenRead({"MISSING.TXT"}, handle), 2);
    std::size_t done = 0;
    char byte = 0;
    // The handles opened above are closed again, so 7 names no open file and gives code 6, invalid
    // handle.
    EXPECT_EQ(volume.Read(7, &byte, 1, done), 6);
}

TEST_P(FatListTest, FreeAndTotalBytesAreTheDisks) {
    long long freeBytes = -1;
    Mdir(Mt(), "", &freeBytes);
    FatVolume& volume = Mounted();
    EXPECT_EQ(volume.FreeBytes(), freeBytes);
    FatCheck check = FatFsck(GetParam(), image_);
    // "disk.img: 12 files, 30/2847 clusters": all data clusters, times the cluster size.
    std::size_t slash = check.Output.find('/', check.Output.find(" files, "));
    // The search starts at " files, " so that a slash earlier in the output is not taken for the
    // one between used and total clusters.
    ASSERT_NE(slash, std::string::npos) << check.Output;
    long long clusters = std::stoll(check.Output.substr(slash + 1));
    long long clusterSize = volume.TotalBytes() / clusters;
    // The division above drops a remainder, so multiplying back proves that the total is a whole
    // number of clusters.
    EXPECT_EQ(clusterSize * clusters, volume.TotalBytes());
    // A power of two shares no bit with the number below it: 2048 & 2047 is 0. Zero would pass as
    // well, which the next check rules out.
    EXPECT_EQ(clusterSize & (clusterSize - 1), 0);
    EXPECT_GE(clusterSize, 512);
    EXPECT_GT(volume.TotalBytes(), volume.FreeBytes());
    EXPECT_FALSE(volume.ReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatListTest, ::testing::ValuesIn(FatKinds()), KindName);

// FAT32 by its layout (a 16-bit FAT size of 0) with fewer clusters than
// FAT32 usually has: mounted as FAT32, written and read back, fsck-clean.
TEST(FatMount, SmallFat32IsFat32ByItsLayout) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    std::string dir = FatTempDir();
    const FatKind kind = {"Fat32Small", 32, "-C -F 32", "20480", 0, 0};
    std::string image = dir + "/disk.img";
    std::string error;
    ASSERT_TRUE(FatMakeImage(kind, image, error)) << error;
    {
        std::string why;
        std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
        ASSERT_TRUE(v) << why;
        EXPECT_FALSE(v->ReadOnly());
        // The image has 20480 KiB, that is 20 MiB, which leaves up to 1 MiB for the reserved
        // sectors and the FATs.
        EXPECT_GT(v->TotalBytes(), 19 << 20);
        ASSERT_EQ(v->MakeDir({"SUB"}), 0);
        // Past the first cluster of the root, which grows as FAT32's does.
        for (int i = 0; i < 40; ++i) {
            int handle = -1;
            ASSERT_EQ(v->Create({"F" + std::to_string(i) + ".TXT"}, handle), 0);
            std::size_t done = 0;
            std::string bytes = FatPattern(1000 + i, i);
            EXPECT_EQ(v->Write(handle, bytes.data(), bytes.size(), done), 0);
            EXPECT_EQ(v->Close(handle), 0);
        }
    }
    FatCheck check = FatFsck(kind, image);
    EXPECT_EQ(check.Status, 0) << check.Output;
    EXPECT_TRUE(check.Problems.empty()) << check.Output;
    std::string why;
    // A second mount has to find everything on disk, with nothing left over from the volume that
    // wrote it.
    std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
    ASSERT_TRUE(v) << why;
    std::vector<FatEntry> entries;
    ASSERT_EQ(v->List({}, entries), 0);
    // The 40 files and SUB.
    EXPECT_EQ(entries.size(), 41u);
    int handle = -1;
    ASSERT_EQ(v->OpenRead({"F39.TXT"}, handle), 0);
    // Larger than the 1039 bytes of F39.TXT, so Read has to stop at the end of the file and report
    // the shorter count.
    std::string bytes(2000, '\0');
    std::size_t done = 0;
    EXPECT_EQ(v->Read(handle, bytes.data(), bytes.size(), done), 0);
    bytes.resize(done);
    EXPECT_TRUE(bytes == FatPattern(1039, 39));
    v.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
