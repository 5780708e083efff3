#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/descriptors.h"
#include "support/dos_tree.h"

namespace {

using Names = std::vector<std::string>;

class DosSearchTest : public DosDrivesTest {
protected:
    void SetUp() override {
        DosDrivesTest::SetUp();
        tree.File("d/sub/b.txt", "12345");
        tree.File("d/sub/A.TXT");
        tree.File("d/sub/Long file name.text");
        tree.File("d/sub/.hidden");
        tree.File("d/sub/ro.txt", "r", 0444);
        tree.Dir("d/sub/dir1");
        tree.Dir("d/sub/.git");
        mkfifo(tree.Path("d/sub/pipe").c_str(), 0644);
        symlink("nowhere", tree.Path("d/sub/dangling").c_str());
        symlink("dir1", tree.Path("d/sub/todir").c_str());
        symlink("b.txt", tree.Path("d/sub/tofile").c_str());
    }
};

}  // namespace

TEST_F(DosSearchTest, SubdirectoryListsDotsFirstThenDosNameOrder) {
    EXPECT_EQ(DosFindAll("D:\\SUB\\*.*", 0x30),
              (Names{".", "..", "A.TXT", "B.TXT", "DIR1", "LONGFI~1.TEX", "RO.TXT", "TODIR", "TOFILE"}));
    EXPECT_EQ(DosFindAll("D:\\SUB\\*.*", 0x37),
              (Names{".", "..", "A.TXT", "B.TXT", "DANGLING", "DIR1", "GIT~1", "HIDDEN~1", "LONGFI~1.TEX", "PIPE",
                     "RO.TXT", "TODIR", "TOFILE"}));
    // Without the directory bit neither the dots nor the directories come.
    EXPECT_EQ(DosFindAll("D:\\SUB\\*.*", 0x20), (Names{"A.TXT", "B.TXT", "LONGFI~1.TEX", "RO.TXT", "TOFILE"}));
}

TEST_F(DosSearchTest, RootReportsNoDots) {
    tree.File("d/top.txt");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x30), (Names{"SUB", "TOP.TXT"}));
    EXPECT_EQ(DosFindAll("D:\\..\\..\\*.*", 0x30), (Names{"SUB", "TOP.TXT"}));
}

TEST_F(DosSearchTest, AttributesFollowTheHostEntry) {
    std::map<std::string, int> attrs = DosFindAttributes("D:\\SUB\\*.*", 0x37);
    EXPECT_EQ(attrs["."], 0x10);
    EXPECT_EQ(attrs[".."], 0x10);
    EXPECT_EQ(attrs["A.TXT"], 0x20);
    EXPECT_EQ(attrs["RO.TXT"], 0x21);  // read-only by its mode bits, though the tests run as root
    EXPECT_EQ(attrs["HIDDEN~1"], 0x22);
    EXPECT_EQ(attrs["GIT~1"], 0x12);
    EXPECT_EQ(attrs["DIR1"], 0x10);
    EXPECT_EQ(attrs["TODIR"], 0x10);
    EXPECT_EQ(attrs["TOFILE"], 0x20);
    EXPECT_EQ(attrs["PIPE"], 0x04);
    EXPECT_EQ(attrs["DANGLING"], 0x04);

    tree.File("d/sub/groupw.txt", "", 0464);  // others may write, the owner may not
    EXPECT_EQ(DosFindAttributes("D:\\SUB\\GROUPW.TXT", 0x20)["GROUPW.TXT"], 0x21);
}

TEST_F(DosSearchTest, SizesAreSixtyFourBit) {
    SysSearchRec rec;
    SysFindFirst("D:\\SUB\\B.TXT", 0x20, rec);
    ASSERT_EQ(SysLastError, 0);
    EXPECT_EQ(rec.Size, 5);
    int fd = open(tree.Path("d/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, 5'000'000'000LL), 0);  // sparse: no disk space taken
    close(fd);
    SysFindFirst("D:\\BIG.BIN", 0x20, rec);
    ASSERT_EQ(SysLastError, 0);
    EXPECT_EQ(rec.Size, 5'000'000'000LL);
    SysFindFirst("D:\\SUB", 0x10, rec);
    EXPECT_EQ(rec.Size, 0);
}

TEST_F(DosSearchTest, MaskSelectsNames) {
    tree.File("d/sub/noext");
    tree.File("d/sub/sort.exe");
    EXPECT_EQ(DosFindAll("D:\\SUB\\*", 0x30), (Names{".", "..", "DIR1", "NOEXT", "TODIR", "TOFILE"}));
    EXPECT_EQ(DosFindAll("D:\\SUB\\S*.*", 0x30), (Names{"SORT.EXE"}));
    EXPECT_EQ(DosFindAll("D:\\SUB\\?.TXT", 0x30), (Names{"A.TXT", "B.TXT"}));
    EXPECT_EQ(DosFindAll("d:\\sub\\*.tex", 0x30), (Names{"LONGFI~1.TEX"}));
}

TEST_F(DosSearchTest, NameWithoutWildcardsFindsThatEntryWhateverItsCase) {
    EXPECT_EQ(DosFindAll("D:\\SUB", 0x30), (Names{"SUB"}));
    EXPECT_EQ(DosFindAll("d:\\Sub\\b.TXT", 0x30), (Names{"B.TXT"}));
    EXPECT_EQ(DosFindAll("D:\\SUB\\LONGFI~1.TEX", 0x30), (Names{"LONGFI~1.TEX"}));
    EXPECT_EQ(DosFindAll("D:\\SUB\\DIR1", 0x20), Names{});  // a directory needs the directory bit
    EXPECT_EQ(DosFindAll("D:\\SUB\\DIR1", 0x10), (Names{"DIR1"}));
    EXPECT_EQ(DosFindAll("D:\\SUB\\..\\SUB\\.\\A.TXT", 0x30), (Names{"A.TXT"}));
    EXPECT_EQ(DosFindAll("D:/sub/a.txt", 0x30), (Names{"A.TXT"}));
}

TEST_F(DosSearchTest, ErrorCodes) {
    struct Case {
        const char* mask;
        int code;
    };
    const Case cases[] = {
        {"D:\\SUB\\*.XYZ", 18},   // nothing matches in an existing directory
        {"D:\\SUB\\", 18},        // no name at all
        {"D:\\NOPE\\*.*", 3},     // the directory does not exist
        {"D:\\NOPE\\", 3},
        {"D:\\SUB\\A.TXT\\*.*", 3},  // a file is no directory
        {"D:\\S*\\*.*", 3},       // wildcards in a directory name find nothing
        {"Q:\\*.*", 15},          // no mapping
        {"q:*.*", 15},
    };
    for (const Case& c : cases) {
        SysSearchRec rec;
        SysFindFirst(c.mask, 0x37, rec);
        EXPECT_EQ(SysLastError, c.code) << c.mask;
    }
    SysSearchRec rec;
    SysFindFirst("D:\\SUB\\A.TXT", 0x30, rec);
    EXPECT_EQ(SysLastError, 0);
    SysFindNext(rec);
    EXPECT_EQ(SysLastError, 18);
    SysFindNext(rec);
    EXPECT_EQ(SysLastError, 18);
}

TEST_F(DosSearchTest, MaskIsCutTo79Characters) {
    auto padded = [](int dots, const std::string& name) {
        std::string mask = "D:\\SUB\\";
        for (int i = 0; i < dots; ++i) mask += ".\\";
        return mask + name;
    };
    ASSERT_EQ(padded(34, "B.TXT").size(), 80u);
    EXPECT_EQ(DosFindAll(padded(33, "B.TXT"), 0x30), (Names{"B.TXT"}));
    EXPECT_EQ(DosFindAll(padded(34, "B.TXT"), 0x30), Names{});  // searched as B.TX
}

TEST_F(DosSearchTest, MappingToAMissingDirectoryIsAnInvalidDrive) {
    DosInitFrom({{'D', tree.Path("d")}, {'F', tree.Path("missing")}}, tree.Path("d"));
    SysSearchRec rec;
    SysFindFirst("F:\\*.*", 0x30, rec);
    EXPECT_EQ(SysLastError, 15);
}

TEST_F(DosSearchTest, AbandonedSearchesStayBounded) {
    int before = OpenDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        SysSearchRec rec;
        SysFindFirst("D:\\SUB\\*.*", 0x30, rec);
        ASSERT_EQ(SysLastError, 0);
    }
    EXPECT_LE(OpenDescriptorCount() - before, 16);

    // A record whose search was pushed out of the table ends; it never
    // hands out another search's entries.
    SysSearchRec first;
    SysFindFirst("D:\\SUB\\*.*", 0x30, first);
    for (int i = 0; i < 20; ++i) {
        SysSearchRec other;
        SysFindFirst("D:\\*.*", 0x30, other);
    }
    SysFindNext(first);
    EXPECT_EQ(SysLastError, 18);

    // Reusing a record ends its old search.
    before = OpenDescriptorCount();
    SysSearchRec reused;
    for (int i = 0; i < 50; ++i) SysFindFirst("D:\\SUB\\*.*", 0x30, reused);
    EXPECT_LE(OpenDescriptorCount() - before, 1);
}

TEST_F(DosSearchTest, ClosingASearchEndsItAndGivesBackItsDirectory) {
    SysSearchRec rec;
    SysFindFirst("D:\\SUB\\*.*", 0x30, rec);
    ASSERT_EQ(SysLastError, 0);
    int open = OpenDescriptorCount();  // searches abandoned by earlier tests may have made room for it
    SysFindClose(rec);
    EXPECT_EQ(OpenDescriptorCount(), open - 1);
    SysFindNext(rec);
    EXPECT_EQ(SysLastError, 18);
    SysFindClose(rec);  // closing an ended search does nothing
    EXPECT_EQ(OpenDescriptorCount(), open - 1);
}

// A search reads the directory it opened and nothing else: when its path is
// renamed and another directory takes that path meanwhile, the entries still
// to come, with their kinds and sizes, are those of the directory it opened.
TEST_F(DosSearchTest, ASearchKeepsToTheDirectoryItOpened) {
    tree.File("d/swap/a.txt", "1");
    tree.File("d/swap/b.txt", "12345");
    tree.Dir("d/swap/keep");
    SysSearchRec rec;
    SysFindFirst("D:\\SWAP\\*.*", 0x30, rec);
    ASSERT_EQ(SysLastError, 0);
    ASSERT_EQ(CsView(rec.Name), ".");

    ASSERT_EQ(std::rename(tree.Path("d/swap").c_str(), tree.Path("d/gone").c_str()), 0);
    tree.Dir("d/swap/a.txt");
    tree.File("d/swap/b.txt", "123456789", 0444);
    tree.File("d/swap/new.txt");

    // Each entry as "NAME attribute size".
    Names found;
    for (SysFindNext(rec); SysLastError == 0; SysFindNext(rec)) {
        found.push_back(std::string(CsView(rec.Name)) + " " + std::to_string(rec.Attr) + " " +
                        std::to_string(rec.Size));
    }
    EXPECT_EQ(SysLastError, 18);
    EXPECT_EQ(found, (Names{".. 16 0", "A.TXT 32 1", "B.TXT 32 5", "KEEP 16 0"}));
}

// The count of matches is known once the first entry is handed out, for the
// whole directory, whatever the mask and attributes let through.
TEST_F(DosSearchTest, TheMatchCountIsThatOfTheWholeSearch) {
    for (int i = 0; i < 300; ++i) tree.File("d/count/f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".doc"));
    tree.Dir("d/count/sub.txt");
    tree.File("d/count/.hidden.txt");
    const struct {
        const char* Mask;
        unsigned char Attr;
        std::int64_t Matches;
    } cases[] = {
        {"D:\\COUNT\\*.*", 0x30, 303},  // ".", "..", the files and the directory
        {"D:\\COUNT\\*.*", 0x20, 300},
        {"D:\\COUNT\\*.TXT", 0x30, 101},
        {"D:\\COUNT\\*.TXT", 0x32, 102},
        {"D:\\COUNT\\F1?.DOC", 0x20, 8},
    };
    for (const auto& c : cases) {
        SysSearchRec rec;
        SysFindFirst(c.Mask, c.Attr, rec);
        ASSERT_EQ(SysLastError, 0) << c.Mask;
        EXPECT_EQ(SysFindMatchCount(rec), c.Matches) << c.Mask << " " << int(c.Attr);
        std::int64_t handedOut = 1;
        for (SysFindNext(rec); SysLastError == 0; SysFindNext(rec)) ++handedOut;
        EXPECT_EQ(handedOut, c.Matches) << c.Mask;
        EXPECT_EQ(SysFindMatchCount(rec), 0) << "an ended search";
    }
}

TEST_F(DosSearchTest, HugeDirectoryListsEveryEntryWithDistinctNames) {
    for (int i = 0; i < 3000; ++i) tree.File("d/many/a long name " + std::to_string(i) + ".text");
    Names names = DosFindAll("D:\\MANY\\*.*", 0x30);
    ASSERT_EQ(names.size(), 3002u);
    for (std::size_t i = 3; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
}
