// The DOS services over a drive that is a disk image, on every kind of FAT
// image: the search with its attributes, masks and order, paths relative to
// the drive's current directory, the attribute rules of opening and erasing,
// the checks on new names, the disk's figures, and what cannot be done there;
// what the drive is to the rest of the host (its host paths, why it refuses
// writes, what it is to an emulator, the hand-over to another program), and
// an image named by its host path made a drive.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_volume.h"
#include "platform/fat/fat_image_fixture.h"

namespace {

using Names = std::vector<std::string>;

class DosImageTest : public FatImageTest {
protected:
    void SetUp() override {
        FatImageTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function but not from this
        // one, so it has to be checked before the image is mapped.
        if (IsSkipped() || HasFatalFailure()) return;
        DosInitFrom({{'A', image_}, {'D', work_}}, work_);
    }
    void TearDown() override {
        // Must come before the base TearDown, so that the DOS layer no longer holds the image by
        // then.
        DosInitFrom({{'D', "/"}}, "/");  // lets the image go
        FatImageTest::TearDown();
    }

    // Runs a whole search and returns the attributes by name. The map sorts its keys, so the order
    // in which the entries came is kept separately when asked for. SysLastError still holds the
    // code that ended the loop, which callers may check.
    static std::map<std::string, int> Found(const std::string& mask, unsigned char attr, Names* order = nullptr) {
        std::map<std::string, int> found;
        SysSearchRec rec;
        for (SysFindFirst(mask, attr, rec); SysLastError == 0; SysFindNext(rec)) {
            found[std::string(CsView(rec.Name))] = rec.Attr;
            if (order != nullptr) order->push_back(std::string(CsView(rec.Name)));
        }
        return found;
    }

    static std::uint16_t Open(const std::string& name) {
        SysFile file;
        SysOpenRead(file, name, 1, IoCheck::Unguarded);
        std::uint16_t error = SysIOResult();
        if (error == 0) SysClose(file);
        return error;
    }

    // Overwrites the first stored 8.3 name field that reads from with to,
    // within the image's first 64 MiB past the file system's start, where
    // every root directory of these images lies.
    bool PatchName(const char (&from)[12], const char (&to)[12]) const {
        std::fstream image(image_, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> chunk(1 << 20);
        std::uint64_t base = GetParam().Offset;
        for (std::uint64_t at = base; at < base + (64u << 20); at += chunk.size()) {
            image.seekg(static_cast<std::streamoff>(at));
            image.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            std::size_t got = static_cast<std::size_t>(image.gcount());
            for (std::size_t i = 0; i + 32 <= got; i += 32) {
                if (std::equal(from, from + 11, chunk.begin() + static_cast<std::ptrdiff_t>(i))) {
                    image.clear();
                    image.seekp(static_cast<std::streamoff>(at + i));
                    image.write(to, 11);
                    return image.good();
                }
            }
            if (got < chunk.size()) return false;
        }
        return false;
    }

    static std::string Expanded(const std::string& path) {
        CountedString<79> full;
        return SysExpandPath(path, full) ? std::string(CsView(full)) : std::string("(too long)");
    }
};

}  // namespace

TEST_P(DosImageTest, TheSearchHandsOutTheDisksOwnEntries) {
    Names order;
    std::map<std::string, int> root = Found("A:\\*.*", 0x30, &order);
    // The stored short names in name order, the hidden system file left out,
    // no dots in the root; the read-only file keeps its bit.
    EXPECT_EQ(order, (Names{"ALONGF~1.TXT", "EMPTY.TXT", "READONLY.TXT", "SUB"}));
    // Archive 0x20 plus read-only 0x01.
    EXPECT_EQ(root["READONLY.TXT"], 0x21);
    EXPECT_EQ(root["SUB"], 0x10);
    // The mask 0x37 adds the read-only, hidden and system bits to 0x30, which brings in the hidden
    // file.
    EXPECT_EQ(Found("A:\\*.*", 0x37).count("HIDDEN.SYS"), 1u);
    // Found appends to the list, so the root's names must go first.
    order.clear();
    std::map<std::string, int> sub = Found("A:\\SUB\\*.*", 0x30, &order);
    EXPECT_EQ(order, (Names{".", "..", "ANOTHE~1.DAT", "BIG.BIN", "DEEP", "NOARCH.TXT"}));
    // An entry without any attribute is found under every mask, here 0x30.
    EXPECT_EQ(sub["NOARCH.TXT"], 0x00);
    EXPECT_EQ(Found("A:\\SUB\\*.TXT", 0x30), (std::map<std::string, int>{{"NOARCH.TXT", 0x00}}));
    EXPECT_EQ(Found("A:\\SUB\\*.*", 0x20).count("."), 0u);  // without the directory bit, no dots
    // Called for the error it leaves; the empty result is not used.
    Found("A:\\NONE\\*.*", 0x30);
    EXPECT_EQ(SysLastError, DosPathNotFound);
}

TEST_P(DosImageTest, PathsFollowTheDrivesCurrentDirectory) {
    SysChDir("A:\\SUB");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(std::string(CsView(SysGetDir(0))), "A:\\SUB");
    EXPECT_EQ(Expanded("DEEP\\LAST.TXT"), "A:\\SUB\\DEEP\\LAST.TXT");
    EXPECT_EQ(Open("DEEP\\LAST.TXT"), 0);
    EXPECT_EQ(Open("..\\EMPTY.TXT"), 0);
    // BIG.BIN is a file, so the change fails, and the check after the switch to D: shows that A:
    // still stands in \SUB.
    SysChDir("A:\\SUB\\BIG.BIN");
    EXPECT_EQ(SysIOResult(), DosPathNotFound);
    SysChDir("D:");
    EXPECT_EQ(std::string(CsView(SysGetDir(1))), "A:\\SUB");  // each drive keeps its own
}

TEST_P(DosImageTest, OpeningAndErasingFollowTheAttributes) {
    EXPECT_EQ(Open("A:\\READONLY.TXT"), DosAccessDenied);
    EXPECT_EQ(Open("A:\\SUB"), DosAccessDenied);
    EXPECT_EQ(Open("A:\\HIDDEN.SYS"), DosAccessDenied);
    EXPECT_EQ(Open("A:\\MISSING.TXT"), DosFileNotFound);
    EXPECT_EQ(Open("A:\\NONE\\X.TXT"), DosPathNotFound);
    SysErase("A:\\READONLY.TXT", IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), DosAccessDenied);
    SysErase("A:\\SUB", IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), DosAccessDenied);
    ExpectClean("after the refused erases");
}

TEST_P(DosImageTest, NewNamesAreCheckedAsOnAHostDrive) {
    struct Case {
        const char* What;
        const char* Old;
        const char* New;
        std::uint16_t Error;
    };
    // A device name stays reserved with an extension, so CON.TXT is refused with the same code as
    // a bad character.
    const Case cases[] = {
        {"another drive", "A:\\EMPTY.TXT", "D:\\EMPTY.TXT", DosNotSameDevice},
        {"an existing name", "A:\\EMPTY.TXT", "A:\\READONLY.TXT", DosAccessDenied},
        {"a device", "A:\\EMPTY.TXT", "A:\\CON.TXT", DosPathNotFound},
        {"a bad character", "A:\\EMPTY.TXT", "A:\\A+B.TXT", DosPathNotFound},
        {"a missing directory", "A:\\EMPTY.TXT", "A:\\NONE\\X.TXT", DosPathNotFound},
        {"a missing file", "A:\\GONE.TXT", "A:\\X.TXT", DosFileNotFound},
    };
    for (const Case& c : cases) {
        SysRename(c.Old, c.New, IoCheck::Unguarded);
        EXPECT_EQ(SysIOResult(), c.Error) << c.What;
    }
    SysMkDir("A:\\NUL");
    EXPECT_NE(SysIOResult(), 0);
    SysFile file;
    SysCreate(file, "A:\\SUB\\AUX", 1, IoCheck::Unguarded);
    EXPECT_NE(SysIOResult(), 0);
    ExpectClean("after the refused names");
    // The four entries of the plain listing and HIDDEN.SYS: no refused name has left an entry
    // behind.
    EXPECT_EQ(Found("A:\\*.*", 0x37).size(), 5u);
}

TEST_P(DosImageTest, TheDisksFiguresAndNothingRun) {
    std::int64_t size = SysDiskSize(1);
    // Taken before the runs as the value to compare with afterwards.
    std::int64_t free = SysDiskFree(1);
    EXPECT_GT(size, 0);
    EXPECT_GT(free, 0);
    EXPECT_LT(free, size);
    // A program cannot start from inside an image: nothing runs, nothing changes.
    SysExec("A:\\EMPTY.TXT", "");
    // Makes A: current, so the second run is tried while the current directory lies inside the
    // image.
    SysChDir("A:\\");
    SysExec("D:\\NOTHERE", "");
    EXPECT_EQ(SysDiskFree(1), free);
    ExpectClean("after the runs");
}

TEST_P(DosImageTest, AFileIsCopiedWithinTheImageAndOutOfIt) {
    // Through the services as a copy moves it: blocks of 32 KiB.
    auto copy = [](const std::string& from, const std::string& to) {
        SysFile in;
        SysFile out;
        SysOpenRead(in, from, 1);
        SysCreate(out, to, 1);
        // With a record size of 1 the counts are bytes, and 32768 fits the 16-bit count.
        std::vector<char> buffer(32768);
        std::uint16_t read = 0;
        std::uint16_t written = 0;
        // For 70000 bytes the reads give 32768, 32768, 4464 and then 0, which ends the loop after
        // an empty write. A short write ends it too, so a full disk cannot make it run on.
        do {
            SysReadBlock(in, buffer.data(), static_cast<std::uint16_t>(buffer.size()), read);
            SysWriteBlock(out, buffer.data(), read, written);
        } while (read != 0 && written == read);
        SysClose(in);
        SysClose(out);
    };
    copy("A:\\SUB\\BIG.BIN", "A:\\SUB\\DEEP\\COPY.BIN");
    // Reads the copy rather than the original, so the file just written inside the image must also
    // read back correctly through the DOS services.
    copy("A:\\SUB\\DEEP\\COPY.BIN", "D:\\OUT.BIN");
    ExpectClean("after the copies");
    std::string original = Mtype("SUB/BIG.BIN");
    // Guards the comparisons below, which two empty strings would also pass.
    EXPECT_EQ(original.size(), 70000u);
    EXPECT_EQ(Mtype("SUB/DEEP/COPY.BIN"), original);
    EXPECT_EQ(FatReadFile(work_ + "/out.bin"), original);
}

TEST_P(DosImageTest, AFileIsCopiedIntoTheImageAndOutOfItInTheKernel) {
    // Steps that end inside clusters, and after each one a cluster of another
    // file taken between, so the copy's file lies in runs apart: every step
    // in meets a run that ends, and every step out reads across a gap.
    std::string original = FatPattern(300000, 7);
    FatWriteFile(work_ + "/src.bin", original);
    const std::string pad(4096, 'p');
    auto copy = [&](const std::string& from, const std::string& to, bool interleave) {
        SysFile in;
        SysFile out;
        SysFile other;
        SysOpenRead(in, from, 1);
        SysCreate(out, to, 1);
        if (interleave) SysCreate(other, "A:\\PAD.BIN", 1);
        std::int64_t total = 0;
        std::int64_t done = 0;
        do {
            ASSERT_EQ(SysCopyData(in, out, 5000, done), 0) << from << " at " << total;
            ASSERT_EQ(SysIOResult(), 0);
            total += done;
            std::uint16_t written = 0;
            if (interleave) SysWriteBlock(other, pad.data(), static_cast<std::uint16_t>(pad.size()), written);
        } while (done != 0);
        EXPECT_EQ(total, static_cast<std::int64_t>(original.size()));
        SysClose(in);
        SysClose(out);
        if (interleave) SysClose(other);
    };
    copy("D:\\SRC.BIN", "A:\\SUB\\IN.BIN", true);
    copy("A:\\SUB\\IN.BIN", "D:\\OUT.BIN", false);
    ExpectClean("after the copies");
    EXPECT_EQ(Mtype("SUB/IN.BIN"), original);
    EXPECT_EQ(FatReadFile(work_ + "/out.bin"), original);
    EXPECT_EQ(Mtype("PAD.BIN").size(), 61u * pad.size());
}

TEST_P(DosImageTest, AStoredNameThatWouldNameAnotherEntryIsNotHandedOut) {
    // A root entry stored as "SUB\BIG BIN" reads "SUB\BIG.BIN": pasted into
    // a path, it names the file in SUB. Each name handed out is erased as a
    // command would; the file in SUB stays.
    ASSERT_TRUE(PatchName("EMPTY   TXT", "SUB\\BIG BIN"));
    std::map<std::string, int> root = Found("A:\\*.*", 0x37);
    EXPECT_EQ(root.count("SUB\\BIG.BIN"), 0u);
    EXPECT_EQ(root.count("ALONGF~1.TXT"), 1u);
    for (const auto& [name, attr] : root) SysErase("A:\\" + name, IoCheck::Unguarded);
    EXPECT_EQ(Mtype("SUB/BIG.BIN").size(), 70000u);
}

TEST_P(DosImageTest, AnImageFileIsAFileOnItsHostDrive) {
    std::string dos;
    ASSERT_TRUE(SysDosPathOfHost(image_, dos));
    EXPECT_EQ(dos, "D:\\DISK.IMG");
    EXPECT_FALSE(SysDosPathOfHost(image_ + "/SUB", dos)) << dos;
}

TEST_P(DosImageTest, TheDriveSaysWhatItIsAndWhyItRefusesWrites) {
    SysMkDir("A:\\TAKEN");
    EXPECT_EQ(SysIOResult(), 0);
    DosEmulatorMount image = DosVolumeOf(0).EmulatorMount();
    bool floppy = GetParam().Offset == 0;  // no partition table
    EXPECT_EQ(image.Kind, floppy ? DosEmulatorKind::FloppyImage : DosEmulatorKind::HardDiskImage);
    EXPECT_EQ(image.HostPath, image_);
    DosEmulatorMount host = DosVolumeOf(3).EmulatorMount();
    EXPECT_EQ(host.Kind, DosEmulatorKind::HostDirectory);
    EXPECT_EQ(host.HostPath, work_);
    EXPECT_EQ(DosVolumeOf(7).EmulatorMount().Kind, DosEmulatorKind::NotMountable);

    // Another program's lock: the drive is read-only, and says why.
    DosInitFrom({{'D', "/"}}, "/");
    int other = open(image_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    DosInitFrom({{'A', image_}, {'D', work_}}, work_);
    SysMkDir("A:\\NEW");
    EXPECT_EQ(SysIOResult(), DosAccessDenied);
    EXPECT_EQ(SysLastCause(), SysCause::ImageHeld);
    close(other);
}

TEST_P(DosImageTest, TheImageIsHandedOverToAnotherProgramAndTakenBack) {
    EXPECT_EQ(Found("A:\\*.*", 0x37).size(), 5u);
    DosHandOverDrives();
    // Its lock stays held while handed over, so a third program that takes
    // locks keeps out; what the program handed it writes is seen
    // afterwards, its clusters never given to another file.
    int other = open(image_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    std::string source = work_ + "/theirs";
    FatWriteFile(source, FatPattern(20000, 7));
    ASSERT_EQ(FatRun("mcopy " + Mt() + " " + ShellQuote(source) + " ::/THEIRS.BIN"), 0);
    DosTakeBackDrives();
    EXPECT_EQ(Found("A:\\*.*", 0x37).count("THEIRS.BIN"), 1u);
    SysFile in;
    SysFile out;
    SysOpenRead(in, "A:\\SUB\\BIG.BIN", 1);
    SysCreate(out, "A:\\MINE.BIN", 1);
    std::vector<char> buffer(70000);
    std::uint16_t read = 0;
    std::uint16_t written = 0;
    SysReadBlock(in, buffer.data(), 65535, read);
    SysWriteBlock(out, buffer.data(), read, written);
    SysClose(in);
    SysClose(out);
    ExpectClean("after the copy that followed the other program's");
    EXPECT_EQ(Mtype("THEIRS.BIN"), FatPattern(20000, 7));
}

// The image file replaced on its path while it is a drive: a new image
// there is the drive from the next call on; a file that is none leaves the
// drive read-only, and the refusal says why.
TEST_P(DosImageTest, AnImageFileReplacedOnItsPathIsFollowed) {
    std::string fresh = work_ + "/fresh.img";
    ASSERT_EQ(FatRun("cp " + ShellQuote(image_) + " " + ShellQuote(fresh) + " && mmd " + FatMtools(GetParam(), fresh) +
                     " ::/THEIRS"),
              0);
    ASSERT_EQ(rename(fresh.c_str(), image_.c_str()), 0);
    EXPECT_EQ(Found("A:\\*.*", 0x37).count("THEIRS"), 1u);
    SysMkDir("A:\\MINE");
    EXPECT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Found("A:\\*.*", 0x37).count("MINE"), 1u);

    FatWriteFile(fresh, "no disk in here");
    ASSERT_EQ(rename(fresh.c_str(), image_.c_str()), 0);
    SysMkDir("A:\\LOST");
    EXPECT_EQ(SysIOResult(), DosAccessDenied);
    EXPECT_EQ(SysLastCause(), SysCause::ImageReplaced);
}

TEST_P(DosImageTest, AnImageNamedByItsHostPathBecomesADrive) {
    DosInitFrom({{'D', work_}}, work_);
    std::string root;
    ASSERT_TRUE(SysDriveOfImage(image_, root));
    // A floppy takes A:, anything larger the first free letter from D:.
    std::string expected = GetParam().Bits == 12 ? "A:\\" : "E:\\";
    EXPECT_EQ(root, expected);
    EXPECT_EQ(Found(root + "SUB\\*.TXT", 0x30), (std::map<std::string, int>{{"NOARCH.TXT", 0x00}}));
    std::string again;
    ASSERT_TRUE(SysDriveOfImage(work_ + "/./disk.img", again));
    EXPECT_EQ(again, expected);  // the drive that holds it already
    FatWriteFile(work_ + "/plain.txt", "no disk in here");
    EXPECT_FALSE(SysDriveOfImage(work_ + "/plain.txt", again));
    EXPECT_FALSE(SysDriveOfImage(work_, again));
    EXPECT_FALSE(DosDriveValid(5));
}

// Names each instance after its FAT kind, so a failure shows which kind of image it came from.
INSTANTIATE_TEST_SUITE_P(Kinds, DosImageTest, ::testing::ValuesIn(FatKinds()),
                         [](const ::testing::TestParamInfo<FatKind>& info) { return std::string(info.param.Name); });
