// The DOS services over a drive that is a disk image, on every kind of FAT
// image: the search with its attributes, masks and order, paths relative to
// the drive's current directory, the attribute rules of opening and erasing,
// the checks on new names, the disk's figures, and what cannot be done there.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/fat/fat_image_fixture.h"

namespace {

using Names = std::vector<std::string>;

class DosImageTest : public FatImageTest {
protected:
    void SetUp() override {
        FatImageTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        DosInitFrom({{'A', image_}, {'D', work_}}, work_);
    }
    void TearDown() override {
        DosInitFrom({{'D', "/"}}, "/");  // lets the image go
        FatImageTest::TearDown();
    }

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
    EXPECT_EQ(root["READONLY.TXT"], 0x21);
    EXPECT_EQ(root["SUB"], 0x10);
    EXPECT_EQ(Found("A:\\*.*", 0x37).count("HIDDEN.SYS"), 1u);
    order.clear();
    std::map<std::string, int> sub = Found("A:\\SUB\\*.*", 0x30, &order);
    EXPECT_EQ(order, (Names{".", "..", "ANOTHE~1.DAT", "BIG.BIN", "DEEP", "NOARCH.TXT"}));
    EXPECT_EQ(sub["NOARCH.TXT"], 0x00);
    EXPECT_EQ(Found("A:\\SUB\\*.TXT", 0x30), (std::map<std::string, int>{{"NOARCH.TXT", 0x00}}));
    EXPECT_EQ(Found("A:\\SUB\\*.*", 0x20).count("."), 0u);  // without the directory bit, no dots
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
    EXPECT_EQ(Found("A:\\*.*", 0x37).size(), 5u);
}

TEST_P(DosImageTest, TheDisksFiguresAndNothingRun) {
    std::int64_t size = SysDiskSize(1);
    std::int64_t free = SysDiskFree(1);
    EXPECT_GT(size, 0);
    EXPECT_GT(free, 0);
    EXPECT_LT(free, size);
    // A program cannot start from inside an image: nothing runs, nothing changes.
    SysExec("A:\\EMPTY.TXT", "");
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
        std::vector<char> buffer(32768);
        std::uint16_t read = 0;
        std::uint16_t written = 0;
        do {
            SysReadBlock(in, buffer.data(), static_cast<std::uint16_t>(buffer.size()), read);
            SysWriteBlock(out, buffer.data(), read, written);
        } while (read != 0 && written == read);
        SysClose(in);
        SysClose(out);
    };
    copy("A:\\SUB\\BIG.BIN", "A:\\SUB\\DEEP\\COPY.BIN");
    copy("A:\\SUB\\DEEP\\COPY.BIN", "D:\\OUT.BIN");
    ExpectClean("after the copies");
    std::string original = Mtype("SUB/BIG.BIN");
    EXPECT_EQ(original.size(), 70000u);
    EXPECT_EQ(Mtype("SUB/DEEP/COPY.BIN"), original);
    EXPECT_EQ(FatReadFile(work_ + "/out.bin"), original);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosImageTest, ::testing::ValuesIn(FatKinds()),
                         [](const ::testing::TestParamInfo<FatKind>& info) { return std::string(info.param.Name); });
