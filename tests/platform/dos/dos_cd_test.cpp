// The DOS services over a drive that is a CD image, on each kind of image
// xorriso makes: the listing and the bytes against iso-info and iso-read, the
// aliases of long names, hidden files, the current directory, the disk's
// figures, every write refused with its cause, damaged images, and an image
// named by its host path made a drive.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_volume.h"
#include "platform/iso/iso_image_fixture.h"

namespace {

constexpr int CdDrive = 3;  // D:

struct Found {
    int Attr = 0;
    std::int64_t Size = 0;
    std::uint32_t Time = 0;
};

std::map<std::string, Found> Search(const std::string& mask, unsigned char attr) {
    std::map<std::string, Found> found;
    SysSearchRec rec;
    for (SysFindFirst(mask, attr, rec); SysLastError == 0; SysFindNext(rec)) {
        found[std::string(CsView(rec.Name))] = Found{rec.Attr, rec.Size, rec.Time};
    }
    SysFindClose(rec);
    return found;
}

// What the volume reads of a file, through its own calls, so that a read
// fault comes back as a code and does not end the program.
std::uint16_t ReadAll(const std::string& name, std::string& bytes) {
    bytes.clear();
    SysFile file;
    SysOpenRead(file, name, 1, IoCheck::Unguarded);
    if (std::uint16_t error = SysIOResult(); error != 0) return error;
    char buffer[3000];
    std::size_t done = 0;
    std::uint16_t error = 0;
    do {
        error = file.Open->Read(buffer, sizeof buffer, done);
        bytes.append(buffer, done);
    } while (error == 0 && done > 0);
    SysClose(file, IoCheck::Unguarded);
    SysIOResult();
    return error;
}

// "Dec 31 2026 04:29:38" of a packed DOS time, seconds as DOS keeps them.
std::string TimeText(std::uint32_t packed) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    unsigned date = packed >> 16;
    unsigned time = packed & 0xFFFF;
    char text[40];
    std::snprintf(text, sizeof text, "%s %02u %u %02u:%02u:%02u", months[((date >> 5) & 15) - 1], date & 31,
                  (date >> 9) + 1980, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

std::string EvenSeconds(std::string isoInfoTime) {
    char& units = isoInfoTime.back();
    units = static_cast<char>('0' + (units - '0') / 2 * 2);
    return isoInfoTime;
}

// The DOS name an entry iso-info lists (lower case) must get: its own name
// upper-cased when that is 8.3, else its alias, numbered in byte order of
// the stored names.
std::string ExpectedDosName(const std::string& listed) {
    if (listed == "long_name_file.data") return "LONG_N~1.DAT";
    if (listed == "long_name_other.data") return "LONG_N~2.DAT";
    std::string upper;
    for (char c : listed) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

class DosCdTest : public IsoImageTest {
protected:
    void SetUp() override {
        IsoImageTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A second long name of the same stem: two aliases, each of which
        // must lead to its own file.
        IsoWriteFile(tree_ + "/Long_Name_other.data", IsoPattern(20, 99));
        MakeImage();
        if (HasFatalFailure()) return;
        Mount();
    }
    void TearDown() override {
        DosInitFrom({{'C', "/"}}, "/");  // lets the image go
        IsoImageTest::TearDown();
    }
    void Mount() { DosInitFrom({{'C', work_}, {'D', image_}}, work_); }

    // The bytes of the root's host file of that name, matched without case.
    std::string HostFile(const std::string& name) const {
        for (const auto& item : std::filesystem::directory_iterator(tree_)) {
            if (IsoLower(item.path().filename().string()) == name) return IsoReadFile(item.path().string());
        }
        return "(no such host file)";
    }

    // Lists a directory through the DOS view against iso-info, and reads
    // each file against iso-read. Both tools go by Rock Ridge names where an
    // image has them, so there only the root is listed, and the host tree
    // is the judge of the bytes.
    void ExpectDirectoryMatches(const std::string& isoDir, const std::string& dosDir) {
        SCOPED_TRACE(dosDir);
        std::map<std::string, Found> found = Search(dosDir + "*.*", 0x37);
        std::vector<IsoInfoLine> lines = IsoInfo(image_, isoDir);
        std::size_t dots = isoDir == "/" ? 0 : 2;
        ASSERT_EQ(found.size(), lines.size() + dots);
        if (dots != 0) {
            EXPECT_EQ(found["."].Attr, AttrDirectory);
            EXPECT_EQ(found[".."].Attr, AttrDirectory);
        }
        for (const IsoInfoLine& line : lines) {
            std::string dos = ExpectedDosName(line.Name);
            SCOPED_TRACE(line.Name + " as " + dos);
            ASSERT_EQ(found.count(dos), 1u);
            const Found& f = found[dos];
            EXPECT_EQ(f.Attr, line.Directory ? AttrDirectory : AttrArchive);
            EXPECT_EQ(f.Size, line.Directory ? 0 : static_cast<std::int64_t>(line.Size));
            EXPECT_EQ(TimeText(f.Time), EvenSeconds(line.Time));
            if (line.Directory) {
                if (GetParam().RockRidge) continue;
                ExpectDirectoryMatches(isoDir + line.Name + "/", dosDir + dos + "\\");
                continue;
            }
            std::string bytes;
            ASSERT_EQ(ReadAll(dosDir + dos, bytes), 0);
            EXPECT_EQ(bytes.size(), line.Size);
            std::string expected = GetParam().RockRidge ? HostFile(line.Name) : IsoReadOut(image_, isoDir + line.Name, work_);
            EXPECT_TRUE(bytes == expected);
        }
    }
};

TEST_P(DosCdTest, ListingsAndBytesAreThoseOfTheImage) {
    ExpectDirectoryMatches("/", "D:\\");
    EXPECT_EQ(SysDiskFree(CdDrive + 1), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(SysDiskSize(CdDrive + 1)), IsoRecordedVolumeBytes(image_));
    EXPECT_EQ(DosVolumeOf(CdDrive).EmulatorMount().Kind, DosEmulatorKind::CdImage);
    EXPECT_EQ(DosVolumeOf(CdDrive).EmulatorMount().HostPath, image_);
}

TEST_P(DosCdTest, TheCurrentDirectoryMovesAndNamesAreFoundFromIt) {
    SysChDir("D:\\SUB\\DEEP");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(std::string(CsView(SysGetDir(CdDrive + 1))), "D:\\SUB\\DEEP");
    SysChDir("D:..");
    ASSERT_EQ(SysIOResult(), 0);
    std::string bytes;
    EXPECT_EQ(ReadAll("D:BIG.BIN", bytes), 0);
    EXPECT_EQ(bytes.size(), 70000u);
    SysChDir("D:\\README.TXT");
    EXPECT_EQ(SysIOResult(), DosPathNotFound);
    SysChDir("D:\\NONE");
    EXPECT_EQ(SysIOResult(), DosPathNotFound);
    EXPECT_EQ(std::string(CsView(SysGetDir(CdDrive + 1))), "D:\\SUB");
}

TEST_P(DosCdTest, EveryWriteIsRefusedAsOnAReadOnlyDiskAndSaysWhy) {
    std::string before = IsoReadFile(image_);
    struct Write {
        const char* What;
        std::function<void()> Call;
    };
    SysFile file;
    const Write writes[] = {
        {"copy in", [&] { SysCreate(file, "D:\\NEW.TXT", 1, IoCheck::Unguarded); }},
        {"copy into a directory", [&] { SysCreate(file, "D:\\SUB\\NEW.TXT", 1, IoCheck::Unguarded); }},
        {"rename", [] { SysRename("D:\\README.TXT", "D:\\OTHER.TXT", IoCheck::Unguarded); }},
        {"rename a directory", [] { SysRename("D:\\SUB", "D:\\SUB2", IoCheck::Unguarded); }},
        {"delete", [] { SysErase("D:\\README.TXT", IoCheck::Unguarded); }},
        {"delete in a directory", [] { SysErase("D:\\SUB\\BIG.BIN", IoCheck::Unguarded); }},
        {"make dir", [] { SysMkDir("D:\\NEWDIR"); }},
        {"remove dir", [] { SysRmDir("D:\\SUB\\DEEP"); }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.What);
        write.Call();
        EXPECT_EQ(SysIOResult(), DosAccessDenied);
        EXPECT_EQ(SysLastCause(), SysCause::CdImage);
    }
    // What is not there stays an error of its own.
    SysErase("D:\\NONE.TXT", IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), DosFileNotFound);
    SysMkDir("D:\\NONE\\NEW");
    EXPECT_EQ(SysIOResult(), DosPathNotFound);
    EXPECT_TRUE(IsoReadFile(image_) == before);
    EXPECT_EQ(Search("D:\\*.*", 0x37).size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosCdTest, ::testing::ValuesIn(IsoKinds()), IsoKindName);

// Level 2 images changed by hand: a flag set, an image cut short or bytes
// overwritten, and the image named by its host path.
class DosCdImageTest : public IsoImageBase {
public:
    const IsoKind& Kind() const override { return IsoKinds()[1]; }
    void TearDown() override {
        DosInitFrom({{'C', "/"}}, "/");
        IsoImageBase::TearDown();
    }
    void Mount() { DosInitFrom({{'C', work_}, {'D', image_}}, work_); }
    void Patch(std::size_t offset, const std::string& bytes) {
        int fd = open(image_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
};

TEST_F(DosCdImageTest, AHiddenFileIsListedOnlyWhenTheSearchAsksForHiddenEntries) {
    MakeImage();
    std::size_t record = IsoFindRecord(IsoReadFile(image_), "HIDDEN.SYS;1");
    ASSERT_NE(record, std::string::npos);
    Patch(record + 25, std::string(1, static_cast<char>(IsoReadFile(image_)[record + 25] | 0x01)));
    Mount();
    std::map<std::string, Found> plain = Search("D:\\*.*", 0x10);
    EXPECT_EQ(plain.count("HIDDEN.SYS"), 0u);
    EXPECT_EQ(plain.count("README.TXT"), 1u);
    std::map<std::string, Found> all = Search("D:\\*.*", 0x12);
    ASSERT_EQ(all.count("HIDDEN.SYS"), 1u);
    EXPECT_EQ(all["HIDDEN.SYS"].Attr, AttrArchive | AttrHidden);
    std::string bytes;
    EXPECT_EQ(ReadAll("D:\\HIDDEN.SYS", bytes), 0);
    EXPECT_EQ(bytes.size(), 700u);
}

// Lists every directory the drive lets it into and reads every file, with
// no bound of its own beyond a guard against a bug; the count of entries seen.
int WalkDrive(const std::string& dir, int depth = 0) {
    if (depth > 40) {
        ADD_FAILURE() << "walked too deep: " << dir;
        return 0;
    }
    int seen = 0;
    for (const auto& [name, found] : Search(dir + "*.*", 0x37)) {
        if (name == "." || name == "..") continue;
        ++seen;
        if ((found.Attr & AttrDirectory) != 0) {
            seen += WalkDrive(dir + name + "\\", depth + 1);
            continue;
        }
        std::string bytes;
        if (ReadAll(dir + name, bytes) == 0) {
            EXPECT_LE(static_cast<std::int64_t>(bytes.size()), found.Size);
        }
    }
    return seen;
}

TEST_F(DosCdImageTest, ATruncatedImageNeverEndsTheProgram) {
    MakeImage();
    std::string whole = IsoReadFile(image_);
    std::uint32_t big = 0;
    for (const IsoInfoLine& line : IsoInfo(image_, "/sub/")) {
        if (line.Name == "big.bin") big = line.Lsn;
    }
    ASSERT_NE(big, 0u);
    std::uint64_t inBig = std::uint64_t(big + 10) * 2048 + 100;
    for (std::uint64_t cut : {std::uint64_t(16 * 2048), std::uint64_t(17 * 2048), inBig,
                              std::uint64_t(whole.size() / 2), std::uint64_t(whole.size() - 1)}) {
        SCOPED_TRACE(cut);
        DosInitFrom({{'C', work_}}, work_);  // each cut is a new image, mounted afresh
        IsoWriteFile(image_, whole.substr(0, cut));
        Mount();
        if (!DosDriveValid(CdDrive)) continue;  // refused as no image: stays no drive
        WalkDrive("D:\\");
        if (cut == inBig) {
            std::string bytes;
            EXPECT_EQ(ReadAll("D:\\SUB\\BIG.BIN", bytes), DosReadFault);
            EXPECT_EQ(ReadAll("D:\\README.TXT", bytes), 0);
        }
    }
}

TEST_F(DosCdImageTest, MutatedDirectoriesNeverEndTheProgram) {
    MakeImage();
    std::string whole = IsoReadFile(image_);
    std::uint32_t root = IsoRecordedRootBlock(image_);
    int mounted = 0;
    for (std::size_t i = 0; i < 300; i += 3) {
        for (unsigned char value : {0x00, 0xFF, 0x21}) {
            std::size_t offset = root * 2048 + i;
            DosInitFrom({{'C', work_}}, work_);
            Patch(offset, std::string(1, static_cast<char>(value)));
            Mount();
            if (DosDriveValid(CdDrive)) {
                ++mounted;
                WalkDrive("D:\\");
            }
            Patch(offset, whole.substr(offset, 1));
        }
    }
    EXPECT_GT(mounted, 0);
}

TEST_F(DosCdImageTest, AnImageNamedByItsHostPathBecomesTheFirstFreeDriveFromD) {
    MakeImage();
    // Small enough for a floppy, yet a CD image: not A:.
    ASSERT_LT(std::filesystem::file_size(image_), 2949120u);
    DosInitFrom({{'C', work_}}, work_);
    std::string root;
    ASSERT_TRUE(SysDriveOfImage(image_, root));
    EXPECT_EQ(root, "D:\\");
    EXPECT_EQ(Search("D:\\*.*", 0x37).count("README.TXT"), 1u);
    ASSERT_TRUE(SysDriveOfImage(image_, root));
    EXPECT_EQ(root, "D:\\");  // held already: the same drive
}

}  // namespace
