#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "support/descriptors.h"

using Names = std::vector<std::string>;

class Scan : public ListingOnDrive {};

TEST_F(Scan, FilesShowTheirSizeAndEverythingElseTheDirectoryMarks) {
    tree.File("d/sub/README.TXT", std::string(1234, 'r'));
    tree.File("d/sub/empty.dat");
    tree.File("d/sub/LONGNAME.TXT", "12");
    tree.File("d/sub/ro.txt", "r", 0444);
    tree.File("d/sub/.hidden");
    tree.Dir("d/sub/dir1");
    int fd = open(tree.Path("d/sub/big.img").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, 5'000'000'000LL), 0);  // sparse
    close(fd);
    fd = open(tree.Path("d/sub/huge.img").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, 12'345'678'901LL), 0);
    close(fd);

    LoadEntries(CsMake<255>("D:\\SUB\\*.*"));

    // In the platform's order; the hidden file is not found.
    ASSERT_EQ(ListedNames(), (Names{".", "..", "BIG.IMG", "DIR1", "EMPTY.DAT", "HUGE.IMG", "LONGNAME.TXT", "README.TXT",
                                   "RO.TXT"}));
    const std::string displays[] = {
        Dir("."),
        Dir(".."),
        "BIG.IMG        5000000000",
        Dir("DIR1"),
        "EMPTY.DAT      0",
        "HUGE.IMG       12056327K",  // eleven digits would reach the next column
        "LONGNAME.TXT   2",
        "README.TXT     1234",
        Dir("RO.TXT"),  // read-only (21h): not a plain archived file
    };
    for (int k = 1; k <= EntryCount; ++k) {
        SCOPED_TRACE(ListedNames()[k - 1]);
        EXPECT_EQ(Display(k), displays[k - 1]);
        EXPECT_EQ(IsDirectoryEntry(static_cast<std::int16_t>(k)), displays[k - 1][0] == char(DirOpenMark));
    }
}

TEST_F(Scan, MaskAndMissingPathsAndEmptyDrives) {
    tree.File("d/sub/sort.exe");
    tree.File("d/sub/a.txt");
    struct Case {
        const char* path;
        Names names;
    } cases[] = {
        {"D:\\SUB\\S*.*", {"SORT.EXE"}},
        {"D:\\SUB", {"SUB"}},  // a directory named without its backslash is listed as itself
        {"D:\\SUB\\*.XYZ", {}},
        {"D:\\NOPE\\*.*", {}},
        {"E:\\*.*", {}},  // an empty root has not even dots
        {"Q:\\*.*", {}},
    };
    for (const Case& c : cases) {
        LoadEntries(CsMake<255>("D:\\SUB\\*.*"));  // a listing from before
        LoadEntries(CsMake<255>(c.path));
        EXPECT_EQ(ListedNames(), c.names) << c.path;
    }
}

TEST_F(Scan, StopsAtTheTableCapacityWithTheFirstNames) {
    for (int i = 0; i < 250; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d/many/f%03d.txt", i);
        tree.File(name);
    }
    int descriptors = OpenDescriptorCount();
    for (int reload = 0; reload < 3; ++reload) LoadEntries(CsMake<255>("D:\\MANY\\*.*"));
    ASSERT_EQ(EntryCount, MaxEntries);
    EXPECT_EQ(CsView(Entries[1].Name), ".");
    EXPECT_EQ(CsView(Entries[200].Name), "F197.TXT");
    EXPECT_EQ(OpenDescriptorCount(), descriptors);  // the cut-off searches were ended, not left open
}

TEST_F(Scan, NormalizedPathsAreFullWithAMaskAfterABackslash) {
    tree.Dir("d/sub");
    // "X\..\" 15 times fills the first 79 characters: the path is resolved
    // whole, never cut to the S of SUB\.
    std::string overlong = "D:\\";
    for (int i = 0; i < 15; ++i) overlong += "X\\..\\";
    overlong += "SUB\\";
    struct Case {
        std::string typed;
        const char* normal;
    } cases[] = {
        {"d:\\sub\\", "D:\\SUB\\*.*"},
        {"d:\\sub", "D:\\SUB"},
        {"d:\\", "D:\\*.*"},
        {"", "D:\\*.*"},
        {"sub/", "D:\\SUB\\*.*"},
        {"sub\\..\\sub\\*.txt", "D:\\SUB\\*.TXT"},
        {overlong, "D:\\SUB\\*.*"},
    };
    for (const Case& c : cases) {
        CountedString<255> path = CsMake<255>(c.typed);
        NormalizePath(path);
        EXPECT_EQ(CsView(path), c.normal) << c.typed;
    }
    SysChDir("D:\\SUB");
    CountedString<255> empty;
    NormalizePath(empty);
    EXPECT_EQ(CsView(empty), "D:\\SUB\\*.*");
}
