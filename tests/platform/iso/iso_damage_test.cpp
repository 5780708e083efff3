// Images that are not what they claim: flags set by hand, records patched to
// form a loop or a multi-extent file, truncated and mutated images, and files
// that hold no ISO 9660 file system at all.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/iso/iso_image_fixture.h"

namespace {

// Level 2 without extensions: one directory tree, found by its stored names.
class IsoDamageTest : public IsoImageBase {
public:
    const IsoKind& Kind() const override { return IsoKinds()[1]; }

    // Patches bytes of the image in place.
    void Patch(std::size_t offset, const std::string& bytes) {
        int fd = open(image_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
        close(fd);
        volume_.reset();
    }

    std::size_t Record(const std::string& identifier) {
        std::size_t at = IsoFindRecord(IsoReadFile(image_), identifier);
        EXPECT_NE(at, std::string::npos) << identifier;
        return at;
    }

    // Points a directory record's extent (both byte orders) at a block.
    void PointAt(std::size_t record, std::uint32_t block) {
        std::string both(8, '\0');
        for (int i = 0; i < 4; ++i) {
            both[i] = static_cast<char>(block >> (8 * i));
            both[7 - i] = static_cast<char>(block >> (8 * i));
        }
        Patch(record + 2, both);
    }

    std::uint32_t LsnOf(const std::string& dir, const std::string& name) {
        for (const IsoInfoLine& line : IsoInfo(image_, dir)) {
            if (line.Name == name) return line.Lsn;
        }
        ADD_FAILURE() << dir << name;
        return 0;
    }
};

// Walks every directory a volume lets it into and reads every file, as the
// DOS view would, with no bound of its own: the volume's bounds must end it.
struct WalkResult {
    int Entries = 0;
    int Faults = 0;
};

void WalkAll(IsoVolume& volume, const IsoPath& dir, WalkResult& result) {
    std::vector<IsoEntry> entries;
    IsoStatus status = volume.List(dir, entries);
    EXPECT_TRUE(status == IsoStatus::Ok || status == IsoStatus::ReadFault) << static_cast<int>(status);
    if (status != IsoStatus::Ok) ++result.Faults;
    for (const IsoEntry& entry : entries) {
        ++result.Entries;
        EXPECT_FALSE(entry.Name.empty());
        IsoPath path = dir;
        path.push_back(entry.Name);
        if (entry.Directory) {
            WalkAll(volume, path, result);
            continue;
        }
        IsoFile file;
        if (volume.OpenFile(path, file) != IsoStatus::Ok) {
            ++result.Faults;
            continue;
        }
        EXPECT_EQ(file.Size(), entry.Size);
        char buffer[8192];
        std::uint64_t total = 0;
        std::size_t done = 0;
        IsoStatus read = IsoStatus::Ok;
        while ((read = file.Read(total, buffer, sizeof buffer, done)) == IsoStatus::Ok && done > 0) total += done;
        EXPECT_LE(total, file.Size());
        if (read != IsoStatus::Ok) ++result.Faults;
    }
}

TEST_F(IsoDamageTest, TheExistenceFlagMakesAFileHidden) {
    MakeImage();
    std::size_t record = Record("HIDDEN.SYS;1");
    Patch(record + 25, std::string(1, static_cast<char>(IsoReadFile(image_)[record + 25] | 0x01)));
    std::vector<IsoEntry> entries;
    ASSERT_EQ(Opened().List({}, entries), IsoStatus::Ok);
    ASSERT_EQ(entries.size(), 6u);
    for (const IsoEntry& e : entries) EXPECT_EQ(e.Hidden, e.Name == "HIDDEN.SYS") << e.Name;
}

TEST_F(IsoDamageTest, TheRecordsOfAMultiExtentFileAreOneFile) {
    std::string first = IsoPattern(4096, 7);
    std::string second = IsoPattern(1000, 8);
    IsoWriteFile(tree_ + "/X1.BIN", first);
    IsoWriteFile(tree_ + "/X2.BIN", second);
    MakeImage();
    // X1's record says the file goes on; X2's record, next in the
    // directory, takes X1's name and so becomes its last extent.
    std::size_t one = Record("X1.BIN;1");
    std::size_t two = Record("X2.BIN;1");
    Patch(one + 25, std::string(1, static_cast<char>(IsoReadFile(image_)[one + 25] | 0x80)));
    Patch(two + 33, "X1.BIN;1");
    IsoVolume& volume = Opened();
    std::vector<IsoEntry> entries;
    ASSERT_EQ(volume.List({}, entries), IsoStatus::Ok);
    ASSERT_EQ(entries.size(), 7u);
    IsoEntry entry;
    ASSERT_EQ(volume.Stat({"X1.BIN"}, entry), IsoStatus::Ok);
    EXPECT_EQ(entry.Size, first.size() + second.size());
    std::string bytes;
    ASSERT_EQ(IsoReadAll(volume, {"X1.BIN"}, bytes, 3000), IsoStatus::Ok);
    EXPECT_TRUE(bytes == first + second);
    // A read that spans the two extents.
    IsoFile file;
    ASSERT_EQ(volume.OpenFile({"X1.BIN"}, file), IsoStatus::Ok);
    char span[200];
    std::size_t done = 0;
    ASSERT_EQ(file.Read(4000, span, sizeof span, done), IsoStatus::Ok);
    EXPECT_EQ(std::string(span, done), (first + second).substr(4000, 200));
}

TEST_F(IsoDamageTest, ADirectoryThatIsItsOwnAncestorIsNotEntered) {
    MakeImage();
    std::uint32_t root = IsoRecordedRootBlock(image_);
    std::uint32_t sub = LsnOf("/", "sub");
    // SUB/DEEP points back at SUB, and SUB at the root.
    PointAt(IsoFindRecord(IsoReadFile(image_), "DEEP", sub * 2048), sub);
    std::vector<IsoEntry> entries;
    EXPECT_EQ(Opened().List({"SUB"}, entries), IsoStatus::Ok);
    EXPECT_EQ(Opened().List({"SUB", "DEEP"}, entries), IsoStatus::ReadFault);
    PointAt(Record("SUB"), root);
    EXPECT_EQ(Opened().List({"SUB"}, entries), IsoStatus::ReadFault);
    WalkResult result;
    WalkAll(Opened(), {}, result);
    EXPECT_EQ(result.Entries, 6);
    EXPECT_EQ(result.Faults, 1);
}

TEST_F(IsoDamageTest, ATruncatedImageGivesReadFaultsNotACrash) {
    MakeImage();
    std::uint32_t big = LsnOf("/sub/", "big.bin");
    std::uint64_t size = std::filesystem::file_size(image_);
    std::string whole = IsoReadFile(image_);
    for (std::uint64_t cut : {std::uint64_t(0), std::uint64_t(16 * 2048), std::uint64_t(17 * 2048),
                              std::uint64_t(big + 10) * 2048 + 100, size / 2, size - 1}) {
        SCOPED_TRACE(cut);
        IsoWriteFile(image_, whole.substr(0, cut));
        volume_.reset();
        std::string why;
        std::unique_ptr<IsoVolume> volume = IsoVolume::Open(image_, why);
        if (!volume) {
            EXPECT_EQ(why, "no ISO 9660 file system");
            continue;
        }
        WalkResult result;
        WalkAll(*volume, {}, result);
        if (cut == std::uint64_t(big + 10) * 2048 + 100) {
            std::string bytes;
            EXPECT_EQ(IsoReadAll(*volume, {"SUB", "BIG.BIN"}, bytes), IsoStatus::ReadFault);
            EXPECT_EQ(IsoReadAll(*volume, {"README.TXT"}, bytes), IsoStatus::Ok);
            EXPECT_GE(result.Faults, 1);
        }
    }
}

// Every byte of the descriptor's root record and of the root and SUB
// directories, set in turn to values that break lengths, flags and extents.
TEST_F(IsoDamageTest, MutatedRecordsNeverCrashOrHang) {
    MakeImage();
    std::uint32_t root = IsoRecordedRootBlock(image_);
    std::uint32_t sub = LsnOf("/", "sub");
    std::string whole = IsoReadFile(image_);
    std::vector<std::size_t> offsets;
    for (std::size_t i = 16 * 2048 + 80; i < 16 * 2048 + 190; ++i) offsets.push_back(i);
    for (std::uint32_t block : {root, sub}) {
        for (std::size_t i = 0; i < 400; ++i) offsets.push_back(block * 2048 + i);
    }
    int opened = 0;
    for (std::size_t offset : offsets) {
        for (unsigned char value : {0x00, 0xFF, 0x80, 0x21}) {
            Patch(offset, std::string(1, static_cast<char>(value)));
            std::string why;
            std::unique_ptr<IsoVolume> volume = IsoVolume::Open(image_, why);
            if (volume) {
                ++opened;
                WalkResult result;
                WalkAll(*volume, {}, result);
            } else {
                EXPECT_FALSE(why.empty());
            }
        }
        Patch(offset, whole.substr(offset, 1));
    }
    EXPECT_GT(opened, 0);
}

TEST_F(IsoDamageTest, FilesWithoutAnIsoFileSystemAreRefusedWithAReason) {
    MakeImage();
    std::string iso = IsoReadFile(image_);
    // The image one MiB into a partitioned disk: sector 0 is no longer where it starts.
    std::string partitioned(1 << 20, '\0');
    partitioned[510] = '\x55';
    partitioned[511] = '\xAA';
    partitioned += iso;
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Why;
    };
    for (const Case& c : std::vector<Case>{{"empty", "", "no ISO 9660 file system"},
                                           {"zeros", std::string(40 * 2048, '\0'), "no ISO 9660 file system"},
                                           {"partitioned", partitioned, "no ISO 9660 file system"}}) {
        std::string path = work_ + "/" + c.Name;
        IsoWriteFile(path, c.Bytes);
        std::string why;
        EXPECT_FALSE(IsoVolume::Open(path, why)) << c.Name;
        EXPECT_EQ(why, c.Why) << c.Name;
    }
    std::string why;
    EXPECT_FALSE(IsoVolume::Open(work_, why));
    EXPECT_EQ(why, "not an image file");
    std::string fifo = work_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IsoVolume::Open(fifo, why));
    EXPECT_EQ(why, "not an image file");
    EXPECT_FALSE(IsoVolume::Open(work_ + "/missing.iso", why));
    EXPECT_EQ(why, std::strerror(ENOENT));
}

}  // namespace
