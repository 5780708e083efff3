// Every write operation of the FAT volume on every kind of image, each
// followed by fsck.fat -n (clean: nothing to say) and a read-back by mtools.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <tuple>

#include "platform/fat/fat_image_fixture.h"
#include "platform/fat/fat_patcher.h"

namespace {

// Pairs an operation on the mounted volume with a check of what it left on disk. The test runs
// Run, unmounts, has fsck judge the image and only then calls Check, so Check sees what reached
// the file and nothing the volume still held in memory. The two share no variables: what Check
// needs from Run goes through files in the fixture's work directory. The two flags leave out kinds
// of image on which a case makes no sense or takes too long.
struct WriteCase {
    const char* Name;
    bool FixedRootOnly;  // the case needs the fixed root of FAT12/16
    bool SmallOnly;      // the case fills the disk: not the 5 GiB one
    std::function<void(FatImageBase&, FatVolume&)> Run;   // through the volume
    std::function<void(FatImageBase&)> Check;             // through mtools, after fsck
};

// Found by googletest when it prints a parameter, so a failure shows the case's name instead of
// the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.Name; }

// Writes bytes into a new file in pieces; what Write took.
std::size_t WriteFile(FatVolume& v, const std::string& path, const std::string& bytes, std::size_t piece = 7000) {
    int handle = -1;
    EXPECT_EQ(v.Create(PathOf(path), handle), 0) << path;
    // An ASSERT cannot be used in a function that returns a value, so a failed Create is caught
    // here before the handle is used.
    if (handle < 0) return 0;
    std::size_t total = 0;
    while (total < bytes.size()) {
        // 100000 bytes in pieces of 7000 make 14 full writes and one of 2000. As 7000 is no
        // multiple of 512, most pieces start inside a sector.
        std::size_t count = std::min(piece, bytes.size() - total);
        std::size_t done = 0;
        EXPECT_EQ(v.Write(handle, bytes.data() + total, count, done), 0);
        total += done;
        // A full disk shows as code 0 with fewer bytes taken than offered. What was taken stays in
        // the file, and the close below must still succeed.
        if (done < count) break;
    }
    EXPECT_EQ(v.Close(handle), 0);
    return total;
}

// Copies a host file into a new file inside the kernel in steps; what was
// moved, and the code of the last step.
std::pair<std::int64_t, std::uint16_t> CopyInFile(FatVolume& v, const std::string& path, const std::string& host,
                                                  std::int64_t step) {
    int handle = -1;
    EXPECT_EQ(v.Create(PathOf(path), handle), 0) << path;
    int fd = open(host.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << host;
    std::int64_t total = 0;
    std::int64_t done = 0;
    std::uint16_t code = 0;
    do {
        code = v.CopyIn(handle, fd, step, done);
        // Added before the code is looked at, so the bytes a failing step still moved are counted:
        // a full disk yields all the free room together with code 39.
        total += done;
    } while (code == 0 && done != 0);
    close(fd);
    EXPECT_EQ(v.Close(handle), 0);
    return {total, code};
}

// A file can be looked up by its 8.3 name or its long name; the first line that matches either one
// is returned as a copy.
std::optional<MdirLine> Line(const std::vector<MdirLine>& lines, const std::string& name) {
    for (const MdirLine& line : lines) {
        if (line.Name == name || line.LongName == name) return line;
    }
    return std::nullopt;
}

// The cases name files to the volume by their short names, and the alias of a long name is picked
// when the image is filled, so it is looked up through mdir. An empty result means there is no
// such file.
std::string ShortNameOf(FatImageBase& t, const std::string& dir, const std::string& longName) {
    std::vector<MdirLine> lines = Mdir(t.Mt(), dir);
    std::optional<MdirLine> line = Line(lines, longName);
    return line ? line->Name : "";
}

const std::vector<WriteCase>& WriteCases() {
    // Built on the first call and kept from then on, so the returned reference stays valid.
    static const std::vector<WriteCase> cases = {
        {"CopyIn", false, false,
         [](FatImageBase&, FatVolume& v) { EXPECT_EQ(WriteFile(v, "NEW.BIN", FatPattern(100000, 7)), 100000u); },
         [](FatImageBase& t) {
             EXPECT_EQ(t.Mtype("NEW.BIN"), FatPattern(100000, 7));
             EXPECT_EQ(Mattrib(t.Mt(), "NEW.BIN"), "A");
             // Stamped with the local time, as mdir reads it back.
             std::optional<MdirLine> line = Line(Mdir(t.Mt(), ""), "NEW.BIN");
             ASSERT_TRUE(line);
             std::time_t now = std::time(nullptr);
             bool recent = false;
             // mdir shows whole minutes, and time passes between the write and this check, so the
             // current minute and the two before it are accepted. A file written at 12:00:59 and
             // checked at 12:01:01 matches on the second try.
             for (std::time_t back = 0; back <= 120; back += 60) {
                 std::time_t then = now - back;
                 std::tm local{};
                 localtime_r(&then, &local);
                 char date[16], time[8];
                 std::strftime(date, sizeof date, "%Y-%m-%d", &local);
                 std::strftime(time, sizeof time, "%H:%M", &local);
                 recent = recent || (line->Date == date && line->Time == time);
             }
             EXPECT_TRUE(recent) << line->Date << " " << line->Time;
         }},
        {"CopyIntoSubdirectoryAndEmptyFile", false, false,
         [](FatImageBase&, FatVolume& v) {
             // Pieces of 512 bytes: nine full ones and a last one of 392.
             WriteFile(v, "SUB/DEEP/IN.TXT", FatPattern(5000, 8), 512);
             // Without bytes Write is never called, so Create and Close alone must leave a valid
             // entry of size 0.
             WriteFile(v, "NOTHING.TXT", "");
         },
         [](FatImageBase& t) {
             EXPECT_EQ(t.Mtype("SUB/DEEP/IN.TXT"), FatPattern(5000, 8));
             std::optional<MdirLine> empty = Line(Mdir(t.Mt(), ""), "NOTHING.TXT");
             ASSERT_TRUE(empty);
             EXPECT_EQ(empty->Size, 0);
         }},
        {"CreatedThenDiscarded", false, false,
         [](FatImageBase&, FatVolume& v) {
             std::int64_t before = v.FreeBytes();
             int handle = -1;
             ASSERT_EQ(v.Create({"GONE.BIN"}, handle), 0);
             std::string bytes = FatPattern(20000, 9);
             std::size_t done = 0;
             ASSERT_EQ(v.Write(handle, bytes.data(), bytes.size(), done), 0);
             EXPECT_EQ(v.FileSize(handle), 20000);
             EXPECT_EQ(v.Discard(handle), 0);
             // Discard has to return the clusters already taken by the 20000 bytes, or the free
             // count would stay lower.
             EXPECT_EQ(v.FreeBytes(), before);
         },
         [](FatImageBase& t) { EXPECT_FALSE(Line(Mdir(t.Mt(), ""), "GONE.BIN")); }},
        {"MakeDirectories", false, false,
         [](FatImageBase&, FatVolume& v) {
             EXPECT_EQ(v.MakeDir({"NEWDIR"}), 0);
             EXPECT_EQ(v.MakeDir({"NEWDIR", "INNER"}), 0);
             WriteFile(v, "NEWDIR/INNER/F.TXT", "inside");
             // A name already in use gives 5, whether it belongs to a directory or to a file,
             // while a missing parent gives 3.
             EXPECT_EQ(v.MakeDir({"NEWDIR"}), 5);
             EXPECT_EQ(v.MakeDir({"EMPTY.TXT"}), 5);
             EXPECT_EQ(v.MakeDir({"NO", "SUCH"}), 3);
             int handle = -1;
             // Create replaces no directory: the name is refused and no handle is opened.
             EXPECT_EQ(v.Create({"NEWDIR"}, handle), 5);
         },
         [](FatImageBase& t) {
             std::vector<MdirLine> lines = Mdir(t.Mt(), "NEWDIR");
             // The exact count also shows that the refused calls left no entry behind.
             ASSERT_EQ(lines.size(), 3u);
             EXPECT_EQ(lines[0].Name, ".");
             EXPECT_EQ(lines[1].Name, "..");
             EXPECT_EQ(lines[2].Name, "INNER");
             EXPECT_EQ(t.Mtype("NEWDIR/INNER/F.TXT"), "inside");
         }},
        {"RenameInPlaceDropsTheLongName", false, false,
         [](FatImageBase& t, FatVolume& v) {
             std::string alias = ShortNameOf(t, "", "A long file name.txt");
             ASSERT_FALSE(alias.empty());
             EXPECT_EQ(v.Rename({alias}, {"SHORT.TXT"}), 0);
             // A rename never overwrites: an existing target gives 5, and a missing source gives
             // 2.
             EXPECT_EQ(v.Rename({"SHORT.TXT"}, {"HIDDEN.SYS"}), 5);
             EXPECT_EQ(v.Rename({"MISSING.TXT"}, {"X.TXT"}), 2);
         },
         [](FatImageBase& t) {
             std::vector<MdirLine> lines = Mdir(t.Mt(), "");
             std::optional<MdirLine> renamed = Line(lines, "SHORT.TXT");
             ASSERT_TRUE(renamed);
             // Long names are kept in separate entries in front of the short one. They must go
             // with the old name, or they would describe a file that no longer exists.
             EXPECT_EQ(renamed->LongName, "");
             EXPECT_FALSE(Line(lines, "A long file name.txt"));
             EXPECT_EQ(t.Mtype("SHORT.TXT"), FatPattern(3000, 1));
         }},
        {"RenameIntoAnotherDirectory", false, false,
         [](FatImageBase& t, FatVolume& v) {
             std::string alias = ShortNameOf(t, "SUB", "Another long one.data");
             ASSERT_FALSE(alias.empty());
             EXPECT_EQ(v.Rename({"SUB", alias}, {"SUB", "DEEP", "MOVED.DAT"}), 0);
             EXPECT_EQ(v.Rename({"READONLY.TXT"}, {"SUB", "NOARCH.TXT"}), 5);
             // The same source as above, but with a missing target directory the code is 3 and not
             // 5.
             EXPECT_EQ(v.Rename({"READONLY.TXT"}, {"NODIR", "X.TXT"}), 3);
         },
         [](FatImageBase& t) {
             EXPECT_EQ(t.Mtype("SUB/DEEP/MOVED.DAT"), FatPattern(5000, 7));
             EXPECT_FALSE(Line(Mdir(t.Mt(), "SUB"), "Another long one.data"));
         }},
        {"MoveDirectory", false, false,
         [](FatImageBase&, FatVolume& v) {
             // A moved directory carries a ".." entry with the cluster of its parent. Under the
             // root that cluster is written as 0, so this move and the one of TOP below cover both
             // directions.
             EXPECT_EQ(v.Rename({"SUB", "DEEP"}, {"DEEPER"}), 0);
             // A directory moved below itself would be cut off from the root, with its chain still
             // in use.
             EXPECT_EQ(v.Rename({"SUB"}, {"SUB", "INSIDE"}), 5);
             EXPECT_EQ(v.MakeDir({"TOP"}), 0);
             EXPECT_EQ(v.Rename({"TOP"}, {"SUB", "TOP"}), 0);
         },
         [](FatImageBase& t) {
             EXPECT_EQ(t.Mtype("DEEPER/LAST.TXT"), FatPattern(1, 8));
             EXPECT_FALSE(Line(Mdir(t.Mt(), "SUB"), "DEEP"));
             EXPECT_TRUE(Line(Mdir(t.Mt(), "SUB"), "TOP"));
         }},
        {"EraseTakesTheLongNameAlong", false, false,
         [](FatImageBase& t, FatVolume& v) {
             std::string alias = ShortNameOf(t, "", "A long file name.txt");
             EXPECT_EQ(v.Erase({alias}), 0);
             EXPECT_EQ(v.Erase({"READONLY.TXT"}), 5);
             EXPECT_EQ(v.Erase({"SUB"}), 5);
             // The second erase finds nothing, which shows that the first one removed the entry.
             EXPECT_EQ(v.Erase({alias}), 2);
             // This file has a cluster chain to free. Clusters left marked as used would turn up
             // in fsck as belonging to no file.
             EXPECT_EQ(v.Erase({"SUB", "BIG.BIN"}), 0);
         },
         [](FatImageBase& t) {
             EXPECT_FALSE(Line(Mdir(t.Mt(), ""), "A long file name.txt"));
             EXPECT_FALSE(Line(Mdir(t.Mt(), "SUB"), "BIG.BIN"));
             EXPECT_TRUE(Line(Mdir(t.Mt(), ""), "READONLY.TXT"));
         }},
        {"RemoveDirectory", false, false,
         [](FatImageBase&, FatVolume& v) {
             // DEEP still holds LAST.TXT, and only an empty directory may be removed. Once the
             // file is erased, the same call succeeds.
             EXPECT_EQ(v.RemoveDir({"SUB", "DEEP"}), 5);
             EXPECT_EQ(v.Erase({"SUB", "DEEP", "LAST.TXT"}), 0);
             EXPECT_EQ(v.RemoveDir({"SUB", "DEEP"}), 0);
             // A file is no directory to remove, so it is answered like a missing path, while the
             // root exists but is refused with 5.
             EXPECT_EQ(v.RemoveDir({"EMPTY.TXT"}), kFatPathNotFound);
             EXPECT_EQ(v.RemoveDir({"NOWHERE"}), kFatPathNotFound);
             EXPECT_EQ(v.RemoveDir({}), 5);
         },
         [](FatImageBase& t) { EXPECT_FALSE(Line(Mdir(t.Mt(), "SUB"), "DEEP")); }},
        {"DirectoriesGrowByAZeroedCluster", false, false,
         [](FatImageBase&, FatVolume& v) {
             // With the six entries already there SUB needs at least 146 * 32 = 4672 bytes, more
             // than a 4 KiB cluster holds. Each new cluster must be zeroed, or its old bytes would
             // be read as entries.
             for (int i = 0; i < 140; ++i) {
                 WriteFile(v, "SUB/F" + std::to_string(i) + ".TXT", std::to_string(i));
                 WriteFile(v, "R" + std::to_string(i) + ".TXT", "r");  // past a cluster of FAT32 root entries
             }
         },
         [](FatImageBase& t) {
             // The six include "." and "..". An exact count would expose stray entries read from a
             // cluster that was not cleared.
             EXPECT_EQ(Mdir(t.Mt(), "SUB").size(), 6u + 140u);
             EXPECT_EQ(t.Mtype("SUB/F139.TXT"), "139");
             EXPECT_EQ(t.Mtype("R139.TXT"), "r");
         }},
        {"FullRootDirectory", true, false,
         [](FatImageBase&, FatVolume& v) {
             std::uint16_t error = 0;
             int made = 0;
             // Ends at the first refusal; the bound of 600 only keeps the loop finite.
             for (int i = 0; i < 600 && error == 0; ++i) {
                 int handle = -1;
                 error = v.Create({"E" + std::to_string(i)}, handle);
                 if (error == 0) {
                     // The files stay empty and take no clusters, so the root runs out of entries
                     // and not the disk out of space.
                     EXPECT_EQ(v.Close(handle), 0);
                     ++made;
                 }
             }
             EXPECT_EQ(error, 39);
             EXPECT_GT(made, 100);
             EXPECT_EQ(v.MakeDir({"ONEMORE"}), 39);
             // A subdirectory is a chain of clusters that can grow, so the full root does not stop
             // it.
             EXPECT_EQ(v.MakeDir({"SUB", "STILL"}), 0);
         },
         [](FatImageBase& t) {
             EXPECT_TRUE(Line(Mdir(t.Mt(), ""), "E100"));
             EXPECT_TRUE(Line(Mdir(t.Mt(), "SUB"), "STILL"));
         }},
        {"FullDiskEndsTheCopyShort", false, true,
         [](FatImageBase& t, FatVolume& v) {
             std::int64_t room = v.FreeBytes();
             std::string bytes = FatPattern(static_cast<std::size_t>(room) + 100000, 3);
             std::size_t written = WriteFile(v, "FULL.BIN", bytes, 1 << 20);
             // Free bytes are whole clusters, so one file can use them to the last byte and must
             // end exactly there.
             EXPECT_EQ(static_cast<std::int64_t>(written), room);
             EXPECT_EQ(v.FreeBytes(), 0);
             // DEEP may have an entry left, but a directory needs a cluster for its own "." and
             // "..", and there is none.
             EXPECT_EQ(v.MakeDir({"SUB", "DEEP", "NOROOM"}), 39);
             // Kept on disk for Check, which cannot know how much room the volume had.
             FatWriteFile(t.work_ + "/expected", bytes.substr(0, written));
         },
         [](FatImageBase& t) {
             std::string out = t.Mtype("FULL.BIN");
             // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the content
             // of a whole disk.
             EXPECT_TRUE(out == FatReadFile(t.work_ + "/expected")) << out.size();
         }},
        {"KernelCopyGivesBackTheClustersTheSourceDidNotFill", false, false,
         [](FatImageBase& t, FatVolume& v) {
             // Each step takes clusters for the most it may move; the source
             // ends long before, and the clusters past its end are freed.
             FatWriteFile(t.work_ + "/small", FatPattern(10000, 5));
             std::int64_t before = v.FreeBytes();
             EXPECT_EQ(CopyInFile(v, "SMALL.BIN", t.work_ + "/small", 4 << 20),
                       (std::pair<std::int64_t, std::uint16_t>{10000, 0}));
             // The file takes at least its own bytes, rounded up to whole clusters. The upper
             // bound allows for a last cluster of up to 64 KiB, far below the 4 MiB asked for in
             // one step.
             EXPECT_GE(before - v.FreeBytes(), 10000);
             EXPECT_LT(before - v.FreeBytes(), 10000 + 65536);
         },
         [](FatImageBase& t) { EXPECT_EQ(t.Mtype("SMALL.BIN"), FatPattern(10000, 5)); }},
        {"KernelCopyEndsShortOnAFullDisk", false, true,
         [](FatImageBase& t, FatVolume& v) {
             std::int64_t room = v.FreeBytes();
             std::string bytes = FatPattern(static_cast<std::size_t>(room) + 100000, 3);
             FatWriteFile(t.work_ + "/big", bytes);
             // CopyIn ends with code 39 when the disk is full, unlike Write, which reports 0 and a
             // short count.
             EXPECT_EQ(CopyInFile(v, "FULL.BIN", t.work_ + "/big", 1 << 20),
                       (std::pair<std::int64_t, std::uint16_t>{room, 39}));
             EXPECT_EQ(v.FreeBytes(), 0);
             FatWriteFile(t.work_ + "/expected", bytes.substr(0, static_cast<std::size_t>(room)));
         },
         [](FatImageBase& t) {
             std::string out = t.Mtype("FULL.BIN");
             EXPECT_TRUE(out == FatReadFile(t.work_ + "/expected")) << out.size();
         }},
        {"NameStartingWithE5IsStoredAs05", false, false,
         [](FatImageBase&, FatVolume& v) {
             // 0xE5 as the first byte of an entry marks it deleted, so a name that really starts
             // with it needs a substitute on disk. The literal is split because A and B would
             // otherwise be read as further digits of the hex escape.
             EXPECT_EQ(WriteFile(v, "\xE5" "AB.TXT", "sigma"), 5u);
             FatEntry e;
             // The substitute must not show outside: Stat takes the real name, and List gives it
             // back.
             EXPECT_EQ(v.Stat({"\xE5" "AB.TXT"}, e), 0);
             EXPECT_EQ(e.Size, 5u);
             std::vector<FatEntry> entries;
             ASSERT_EQ(v.List({}, entries), 0);
             bool listed = false;
             for (const FatEntry& entry : entries) listed = listed || entry.Name == "\xE5" "AB.TXT";
             EXPECT_TRUE(listed);
         },
         [](FatImageBase& t) {
             Patcher p(t.image_, t.Kind());
             std::uint32_t cluster = 0;
             std::uint64_t at = p.RootEntry("\x05" "AB     TXT", cluster);
             // RootEntry returns 0 when it finds nothing. The start cluster cannot be 0 either,
             // since the file has five bytes.
             EXPECT_NE(at, 0u);
             EXPECT_NE(cluster, 0u);
         }},
        {"MoveChecksTheTreeByCluster", false, false,
         [](FatImageBase&, FatVolume& v) {
             // Into itself by a path that does not start with its own.
             EXPECT_EQ(v.Rename({"SUB", "DEEP"}, {"SUB", "..", "SUB", "DEEP", "X"}), 5);
             // SUB/DEEP/.. is SUB again, so the target's parent is the directory being moved.
             EXPECT_EQ(v.Rename({"SUB"}, {"SUB", "DEEP", "..", "X"}), 5);
             // Out of itself by a path that does.
             EXPECT_EQ(v.Rename({"SUB", "DEEP"}, {"SUB", "DEEP", "..", "..", "TOP"}), 0);
         },
         [](FatImageBase& t) {
             EXPECT_EQ(t.Mtype("TOP/LAST.TXT"), FatPattern(1, 8));
             EXPECT_FALSE(Line(Mdir(t.Mt(), "SUB"), "DEEP"));
         }},
    };
    return cases;
}

class FatWriteTest : public FatImageBase, public ::testing::WithParamInterface<std::tuple<FatKind, WriteCase>> {
public:
    // Tells the shared fixture which image to make; the other half of the parameter is the case to
    // run on it.
    const FatKind& Kind() const override { return std::get<0>(GetParam()); }
};

TEST_P(FatWriteTest, LeavesTheImageCleanAndReadable) {
    const WriteCase& c = std::get<1>(GetParam());
    if (c.FixedRootOnly && Kind().Bits == 32) GTEST_SKIP() << "the root of FAT32 grows";
    // Size is a number of KiB as text, so more than six digits means about 1 GB or more: 5 GiB is
    // 5242880.
    if (c.SmallOnly && Kind().ImageBytes == 0 && std::string(Kind().Size).size() > 6) GTEST_SKIP() << "too large to fill";
    c.Run(*this, Mounted());
    // The volume must be gone before fsck and mtools open the image, so that they judge a finished
    // file.
    Unmount();
    ExpectClean(c.Name);
    c.Check(*this);
}

// Runs each case on each kind of image. The names joined below must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, FatWriteTest, ::testing::Combine(::testing::ValuesIn(FatKinds()), ::testing::ValuesIn(WriteCases())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// A partitioned disk: the MBR, the gap before the partition and the space
// after it stay as they were whatever the volume writes, up to a full disk.
TEST(FatConfinement, NothingIsWrittenOutsideTheFileSystem) {
    std::string missing = FatToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << "needs dosfstools and mtools; missing: " << missing;
    const FatKind& kind = FatKinds()[1];
    ASSERT_NE(kind.Offset, 0u);
    std::string dir = FatTempDir();
    std::string image = dir + "/disk.img";
    std::string error;
    ASSERT_TRUE(FatMakeImage(kind, image, error)) << error;
    // Size is in KiB, so this is the offset of the first byte after the partition.
    std::uint64_t end = kind.Offset + std::stoull(kind.Size) * 1024;
    // The first 512 bytes are the MBR and stay as they are; the rest up to the partition is filled
    // with a pattern, as zeros written over zeros would go unnoticed.
    std::string gap = FatPattern(kind.Offset - 512, 11);
    std::string tail = FatPattern(kind.ImageBytes - end, 12);
    {
        int fd = open(image.c_str(), O_RDWR);
        ASSERT_EQ(pwrite(fd, gap.data(), gap.size(), 512), static_cast<ssize_t>(gap.size()));
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(end)), static_cast<ssize_t>(tail.size()));
        close(fd);
    }
    std::string before = FatReadFile(image);
    {
        std::string why;
        std::unique_ptr<FatVolume> v = FatVolume::Mount(image, why);
        ASSERT_TRUE(v) << why;
        EXPECT_EQ(v->MakeDir({"D"}), 0);
        for (int i = 0; i < 20; ++i) WriteFile(*v, "D/F" + std::to_string(i), FatPattern(1000, i));
        // 5000 bytes more than there is room for, so the volume allocates up to its last cluster,
        // where a miscounted end would spill into the tail.
        WriteFile(*v, "FULL.BIN", FatPattern(static_cast<std::size_t>(v->FreeBytes()) + 5000, 4), 1 << 20);
        EXPECT_EQ(v->FreeBytes(), 0);
        // Erasing and moving must also work with no cluster free at the start.
        EXPECT_EQ(v->Erase({"D", "F3"}), 0);
        EXPECT_EQ(v->Rename({"D", "F4"}, {"G4"}), 0);
    }
    std::string after = FatReadFile(image);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, kind.Offset, before, 0, kind.Offset) == 0);
    EXPECT_TRUE(after.compare(end, std::string::npos, before, end, std::string::npos) == 0);
    // The partition itself must differ, or the two checks above would pass for a volume that wrote
    // nothing.
    EXPECT_FALSE(after.compare(kind.Offset, end - kind.Offset, before, kind.Offset, end - kind.Offset) == 0);
    std::filesystem::remove_all(dir);
}

// An image another program holds is mounted read-only, and every write is refused.
TEST_P(FatImageTest, LockedImageIsOnlyRead) {
    // On a local Linux file system flock and fcntl locks do not see each other, so a volume that
    // looked for one kind alone would miss the other holder.
    for (bool useFlock : {true, false}) {
        SCOPED_TRACE(useFlock ? "flock" : "fcntl");
        int holder = open(image_.c_str(), O_RDWR);
        ASSERT_GE(holder, 0);
        if (useFlock) {
            ASSERT_EQ(flock(holder, LOCK_EX), 0);
        } else {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // An open-file-description lock belongs to this descriptor and not to the process, so
            // it stands in for another program even though the volume mounts in the same process.
            // A length of 0 covers the file to its end.
            ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
        }
        FatVolume& v = Mounted();
        EXPECT_TRUE(v.ReadOnly());
        EXPECT_EQ(v.ReadOnlyWhy(), FatReadOnlyWhy::Held);
        if (!useFlock) {
            // Only read, the volume holds no flock that would block the fcntl holder's own.
            int other = open(image_.c_str(), O_RDWR);
            EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
            close(other);
        }
        int handle = -1;
        EXPECT_EQ(v.Create({"NEW.TXT"}, handle), 5);
        EXPECT_EQ(v.MakeDir({"NEWDIR"}), 5);
        EXPECT_EQ(v.Erase({"EMPTY.TXT"}), 5);
        EXPECT_EQ(v.RemoveDir({"SUB", "DEEP"}), 5);
        // The source exists and the new name is unused, so the refusal can only come from the
        // volume being read-only.
        EXPECT_EQ(v.Rename({"EMPTY.TXT"}, {"FULL.TXT"}), 5);
        std::vector<FatEntry> entries;
        EXPECT_EQ(v.List({}, entries), 0);
        EXPECT_FALSE(entries.empty());
        Unmount();
        close(holder);
    }
    // With both holders gone the same image mounts writable, which ties the refusals above to the
    // locks.
    EXPECT_FALSE(Mounted().ReadOnly());
    EXPECT_EQ(Mounted().ReadOnlyWhy(), FatReadOnlyWhy::Writable);
}

// A mounted image is held against others: a second mount only reads, and an
// emulator's look for an fcntl lock finds one, even after the program has
// opened and closed the image file again for something else.
TEST_P(FatImageTest, MountedImageIsHeldAgainstOthers) {
    FatVolume& v = Mounted();
    ASSERT_FALSE(v.ReadOnly());
    std::string why;
    std::unique_ptr<FatVolume> second = FatVolume::Mount(image_, why);
    ASSERT_TRUE(second) << why;
    EXPECT_TRUE(second->ReadOnly());
    second.reset();
    // Closing any descriptor of a file drops the classic fcntl locks the process has on it, so a
    // hold that relied on them would be lost here.
    close(open(image_.c_str(), O_RDONLY));
    // F_GETLK does not report locks of the calling process, so the question has to come from
    // another one.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(image_.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // F_GETLK sets the type to F_UNLCK when nothing stands in the way; any other type
        // describes the lock it found.
        bool seen = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        // The child opened the file anew, so its flock is separate from the descriptors it
        // inherited and meets the parent's lock.
        bool flocked = flock(fd, LOCK_EX | LOCK_NB) != 0;
        // Leaves without running the parent's exit handlers and destructors a second time in the
        // child. Status 0 means that both locks were seen.
        _exit(seen && flocked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An image file whose owner write bit is clear is only read, for root too:
// no operation writes a byte of it.
TEST_P(FatImageTest, ImageFileWithoutWriteBitIsOnlyRead) {
    // Done before the mount, since the mode of the file is what makes the volume read-only.
    ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
    std::string before = FatReadFile(image_);
    FatVolume& v = Mounted();
    EXPECT_TRUE(v.ReadOnly());
    EXPECT_EQ(v.ReadOnlyWhy(), FatReadOnlyWhy::FileNotWritable);
    int handle = -1;
    EXPECT_EQ(v.Create({"NEW.TXT"}, handle), kFatAccessDenied);
    EXPECT_EQ(v.MakeDir({"NEWDIR"}), kFatAccessDenied);
    EXPECT_EQ(v.Rename({"EMPTY.TXT"}, {"OTHER.TXT"}), kFatAccessDenied);
    // Renaming in place and moving to another directory are both tried, and both must be refused.
    EXPECT_EQ(v.Rename({"EMPTY.TXT"}, {"SUB", "OTHER.TXT"}), kFatAccessDenied);
    EXPECT_EQ(v.Erase({"EMPTY.TXT"}), kFatAccessDenied);
    EXPECT_EQ(v.RemoveDir({"SUB", "DEEP"}), kFatAccessDenied);
    // What is missing is told before what may not be written.
    EXPECT_EQ(v.Erase({"MISSING.TXT"}), kFatFileNotFound);
    EXPECT_EQ(v.MakeDir({"NO", "SUCH"}), kFatPathNotFound);
    Unmount();
    // Compared after the unmount, so a write made only on closing would be noticed too.
    EXPECT_TRUE(FatReadFile(image_) == before);
}

// Release hands the image to another program: what it writes meanwhile is
// read after Reacquire. The lock stays held throughout, so a third program
// that takes locks never writes alongside.
TEST_P(FatImageTest, ReleasedImageIsReadAfreshOnReacquire) {
    FatVolume& v = Mounted();
    ASSERT_FALSE(v.ReadOnly());
    std::vector<FatEntry> entries;
    // Listed once before the handover, so that anything remembered from this listing is out of
    // date after the other program's copy.
    ASSERT_EQ(v.List({"SUB"}, entries), 0);
    ASSERT_EQ(v.Release(), 0);
    // While the image is lent out the volume must not write, so it reports itself read-only
    // although it still holds the lock.
    EXPECT_TRUE(v.ReadOnly());
    {
        // Another program that takes locks cannot while it is released.
        int other = open(image_.c_str(), O_RDWR);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    }
    FatWriteFile(work_ + "/lent", FatPattern(9000, 31));
    std::string out;
    ASSERT_EQ(FatRun("mcopy " + Mt() + " " + ShellQuote(work_ + "/lent") + " ::/SUB/LENT.BIN", out), 0) << out;
    v.Reacquire();
    EXPECT_FALSE(v.ReadOnly());
    ASSERT_EQ(v.List({"SUB"}, entries), 0);
    bool listed = false;
    for (const FatEntry& e : entries) listed = listed || (e.Name == "LENT.BIN" && e.Size == 9000);
    EXPECT_TRUE(listed);
    int handle = -1;
    ASSERT_EQ(v.OpenRead({"SUB", "LENT.BIN"}, handle), 0);
    std::string bytes(9000, '\0');
    std::size_t done = 0;
    EXPECT_EQ(v.Read(handle, bytes.data(), bytes.size(), done), 0);
    EXPECT_EQ(done, 9000u);
    EXPECT_TRUE(bytes == FatPattern(9000, 31));
    v.Close(handle);
    std::string why;
    // A second mount that only reads shows that the lock is still held after Reacquire.
    std::unique_ptr<FatVolume> second = FatVolume::Mount(image_, why);
    ASSERT_TRUE(second) << why;
    EXPECT_TRUE(second->ReadOnly());
    second.reset();
    // This copy needs the FAT as mcopy left it: with the older one it could be given clusters that
    // now belong to LENT.BIN.
    EXPECT_EQ(WriteFile(v, "AFTER.BIN", FatPattern(3000, 32)), 3000u);
    Unmount();
    ExpectClean("after the image was lent");
    EXPECT_EQ(Mtype("AFTER.BIN"), FatPattern(3000, 32));
    EXPECT_EQ(Mtype("SUB/LENT.BIN"), FatPattern(9000, 31));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatImageTest, ::testing::Values(FatKinds()[0]), KindName);

// Another writer that takes no lock (mtools given the image with -i): each
// operation notices what it wrote, so files copied in before and after it
// share no clusters with its file.
using FatOtherWriterTest = FatImageTest;

TEST_P(FatOtherWriterTest, FileCopiedInBetweenKeepsItsClusters) {
    FatVolume& v = Mounted();
    EXPECT_EQ(WriteFile(v, "FIRST.BIN", FatPattern(40000, 21)), 40000u);
    FatWriteFile(work_ + "/between", FatPattern(50000, 22));
    std::string out;
    ASSERT_EQ(FatRun("mcopy " + Mt() + " " + ShellQuote(work_ + "/between") + " ::/BETWEEN.BIN", out), 0) << out;
    // FIRST.BIN was written by the same mount, so the volume knew a FAT without BETWEEN.BIN. It
    // has to read the FAT again before it picks clusters here.
    EXPECT_EQ(WriteFile(v, "SECOND.BIN", FatPattern(60000, 23)), 60000u);
    EXPECT_EQ(v.MakeDir({"SUB", "AFTER"}), 0);
    Unmount();
    ExpectClean("after copies on both sides of mcopy");
    EXPECT_EQ(Mtype("FIRST.BIN"), FatPattern(40000, 21));
    EXPECT_EQ(Mtype("BETWEEN.BIN"), FatPattern(50000, 22));
    EXPECT_EQ(Mtype("SECOND.BIN"), FatPattern(60000, 23));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatOtherWriterTest, ::testing::Values(FatKinds()[0], FatKinds()[1], FatKinds()[2]),
                         KindName);

// FAT32 on disk: the next-free hint of FSInfo, the directory cap, and a
// volume whose every free cluster lies above 4 GiB.
using FatThirtyTwoTest = FatImageTest;

TEST_P(FatThirtyTwoTest, NextFreeHintIsReadUsedAndKept) {
    Patcher p(image_, Kind());
    ASSERT_NE(p.FsInfo(), 0u);
    // The middle of the disk lies well away from where a search from the first cluster would end,
    // so a file starting there must have followed the hint.
    const std::uint32_t hint = p.ClusterCount() / 2;
    p.Put32(p.FsInfo() + 492, hint);
    FatVolume& v = Mounted();
    // EMPTY.TXT has no clusters, and the rename stays within its directory, so neither step
    // allocates anything.
    EXPECT_EQ(v.Erase({"EMPTY.TXT"}), 0);
    EXPECT_EQ(v.Rename({"SUB", "NOARCH.TXT"}, {"SUB", "RENAMED.TXT"}), 0);
    EXPECT_EQ(p.Get32(p.FsInfo() + 492), hint);  // nothing taken: the hint stays
    EXPECT_EQ(WriteFile(v, "HINTED.BIN", FatPattern(100, 24)), 100u);
    Unmount();
    std::uint32_t first = 0;
    p.RootEntry("HINTED  BIN", first);
    EXPECT_EQ(first, hint);
    // 100 bytes fit in one cluster, so the hint moves on by exactly one.
    EXPECT_EQ(p.Get32(p.FsInfo() + 492), hint + 1);
    ExpectClean("after a copy at the hint");
}

TEST_P(FatThirtyTwoTest, DirectoryStopsGrowingAtItsCap) {
    std::string out;
    // Made by mtools so that the directory has proper "." and ".." entries, which are copied into
    // the large one below.
    ASSERT_EQ(FatRun("mmd " + Mt() + " ::/FULL", out), 0) << out;
    Patcher p(image_, Kind());
    std::uint32_t first = 0;
    p.RootEntry("FULL       ", first);
    // 65,536 entries: ".", "..", then files of no clusters, on a chain from
    // the middle of the disk.
    const std::uint32_t clusterBytes = p.ClusterBytes();
    // 65,536 entries of 32 bytes are 2 MiB, the most a FAT directory may hold. With 4 KiB clusters
    // that makes 512.
    const std::uint32_t clusters = 65536 * 32 / clusterBytes;
    const std::uint32_t run = p.ClusterCount() / 2;
    std::vector<std::uint8_t> entries(std::size_t(65536) * 32, 0);
    p.Get(p.ClusterAt(first), entries.data(), 64);
    for (std::uint32_t i = 2; i < 65536; ++i) {
        char name[12];
        // One letter, seven digits and three spaces fill the 11 bytes of a stored name, and the
        // twelfth is for the terminating zero. Entry 100 becomes F0000100, which is erased further
        // down.
        std::snprintf(name, sizeof name, "F%07u   ", i);
        std::memcpy(entries.data() + i * 32, name, 11);
        // Start cluster and size stay 0, which is how an empty file is stored, so the 65,534 files
        // need no chains.
        entries[i * 32 + 11] = 0x20;
    }
    p.PutBytes(p.ClusterAt(first), entries.data(), clusterBytes);
    // The first cluster is the one mmd allocated; the rest of the entries go in one piece to the
    // clusters from run on.
    p.PutBytes(p.ClusterAt(run), entries.data() + clusterBytes, entries.size() - clusterBytes);
    p.SetFat(first, run);
    // Links the clusters - 1 clusters of the run. With 512 in all, the run has 511: 510 links are
    // set here, and the last cluster, run + 510, gets the end mark.
    for (std::uint32_t i = 0; i + 1 < clusters - 1; ++i) p.SetFat(run + i, run + i + 1);
    p.SetFat(run + clusters - 2, 0x0FFFFFFF);
    // The free count must match the FAT for fsck. The first cluster was already counted by mmd, so
    // only the added ones are taken off.
    p.Put32(p.FsInfo() + 488, p.Get32(p.FsInfo() + 488) - (clusters - 1));
    FatVolume& v = Mounted();
    int handle = -1;
    EXPECT_EQ(v.Create({"FULL", "ONEMORE.TXT"}, handle), kFatDiskFull);
    EXPECT_EQ(v.MakeDir({"FULL", "ONEMORE"}), kFatDiskFull);
    EXPECT_EQ(v.Rename({"EMPTY.TXT"}, {"FULL", "EMPTY.TXT"}), kFatDiskFull);
    // Room made by a delete is used again.
    EXPECT_EQ(v.Erase({"FULL", "F0000100"}), 0);
    // Goes into the entry just freed, as the directory itself can no longer grow.
    EXPECT_EQ(WriteFile(v, "FULL/LAST.TXT", "last"), 4u);
    Unmount();
    ExpectClean("after the cap was met");
    EXPECT_EQ(Mtype("FULL/LAST.TXT"), "last");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FatThirtyTwoTest, ::testing::Values(FatKinds()[2]), KindName);

// A 5 GiB FAT32 whose clusters below 4 GiB are all marked bad: every byte a
// copy writes lies above 4 GiB in the image.
class FatHighClustersTest : public FatImageBase {
public:
    const FatKind& Kind() const override { return FatKinds()[3]; }
};

TEST_F(FatHighClustersTest, CopiesLandAbove4GiB) {
    Patcher p(image_, Kind());
    std::uint32_t high = 2;
    while (p.ClusterAt(high) < (std::uint64_t(4) << 30)) ++high;
    // high is the first cluster that starts at or above 4 GiB, so all free clusters from 2 to high
    // - 1 are put out of use.
    std::uint32_t marked = p.MarkFreeBad(high);
    // With 4 KiB clusters, 4 GiB are 1,048,576 clusters; a far smaller count would mean that the
    // low part was not really closed off.
    ASSERT_GT(marked, 1000000u);
    // Bad clusters are not free, so FSInfo's count has to drop by the same number.
    p.Put32(p.FsInfo() + 488, p.Get32(p.FsInfo() + 488) - marked);
    // This value means that no next free cluster is known, so the volume has to find its way past
    // a million bad marks by itself.
    p.Put32(p.FsInfo() + 492, 0xFFFFFFFF);
    FatVolume& v = Mounted();
    const std::int64_t free = v.FreeBytes();
    EXPECT_EQ(WriteFile(v, "HIGH.BIN", FatPattern(300000, 25), 65536), 300000u);
    EXPECT_EQ(v.MakeDir({"HIGHDIR"}), 0);
    EXPECT_EQ(WriteFile(v, "HIGHDIR/IN.TXT", "in"), 2u);
    EXPECT_LT(v.FreeBytes(), free);
    Unmount();
    std::uint32_t first = 0;
    p.RootEntry("HIGH    BIN", first);
    // The start cluster is read back from the entry, so its upper 16 bits are tested too: these
    // cluster numbers do not fit in the lower half.
    EXPECT_GE(first, high);
    p.RootEntry("HIGHDIR    ", first);
    EXPECT_GE(first, high);
    ExpectClean("after copies above 4 GiB");
    EXPECT_EQ(Mtype("HIGH.BIN"), FatPattern(300000, 25));
    EXPECT_EQ(Mtype("HIGHDIR/IN.TXT"), "in");
}

}  // namespace
