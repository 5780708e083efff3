#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "support/dos_tree.h"
#include "support/drive_variables.h"

namespace {

std::string HostCwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// The expansion, or "(too long)" when it does not fit a DOS path.
std::string Expanded(std::string_view path) {
    CountedString<79> full;
    full.Len = 5;  // a refusal must leave it empty
    bool fits = SysExpandPath(path, full);
    if (!fits) return full.Len == 0 ? "(too long)" : "(too long, yet not empty)";
    return std::string(CsView(full));
}

std::string Dir(std::uint8_t drive) {
    return std::string(CsView(SysGetDir(drive)));
}

class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("d/dos/sub");
        tree.Dir("e/x");
        tree.Map({{'D', "d"}, {'E', "e"}}, "d/dos");
    }
    DosTree tree;
};

}  // namespace

TEST_F(DosPathTest, ExpandSuppliesDriveAndDirectory) {
    struct Case {
        const char* typed;
        const char* full;
    };
    const Case cases[] = {
        {"", "D:\\DOS\\"},
        {".", "D:\\DOS"},
        {"..", "D:\\"},
        {"..\\..\\..", "D:\\"},           // never above the root
        {"\\", "D:\\"},
        {"sub", "D:\\DOS\\SUB"},
        {"sub\\", "D:\\DOS\\SUB\\"},      // the trailing backslash stays
        {"*.*", "D:\\DOS\\*.*"},
        {"/home/ann", "D:\\HOME\\ANN"},   // "/" is a separator, and leads from the root
        {"d:", "D:\\DOS"},                // the current directory of D:
        {"e:", "E:\\"},
        {"E:x\\..\\y", "E:\\Y"},
        {"D:\\a\\.\\b\\..\\c", "D:\\A\\C"},
        {"D:\\DOS\\\\SUB", "D:\\DOS\\SUB"},
        {"D:\\..\\..\\x", "D:\\X"},
        {"q:\\Any\\Text", "Q:\\ANY\\TEXT"},  // a drive without mapping is still expanded
        // Every component is cut to 8.3 as it is read.
        {"D:\\LongDirectoryName\\LongFileName.Text", "D:\\LONGDIRE\\LONGFILE.TEX"},
        {"longdirectoryname\\", "D:\\DOS\\LONGDIRE\\"},
        {"D:\\ABCDEFGHIJ\\..\\KLMNOPQRSTU.V\\", "D:\\KLMNOPQR.V\\"},
        {"D:\\DOS.\\*.*", "D:\\DOS\\*.*"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expanded(c.typed), c.full) << c.typed;

}

// A full path may hold 79 characters. One that is longer once "." and ".."
// are resolved is refused whole, never cut into the path of another entry;
// one that is long only as typed is resolved first and fits.
TEST_F(DosPathTest, ExpansionThatDoesNotFitIsRefused) {
    std::string deep = "D:";
    for (int i = 0; i < 6; ++i) deep.append("\\").append(8, static_cast<char>('A' + i));
    deep += "\\GGGGGGG\\H";  // 66 characters, the deepest directory
    ASSERT_EQ(deep.size(), 66u);
    const std::string parent = deep.substr(0, deep.size() - 2);
    struct Case {
        std::string typed;
        std::string full;
    };
    const Case cases[] = {
        {deep + "\\NAMENAME.EXT", deep + "\\NAMENAME.EXT"},              // 79: fits exactly
        {deep + "\\NAMENAME.EXT\\", "(too long)"},                       // its trailing backslash does not
        {deep + "\\NAMENAME.EXT\\X", "(too long)"},                      // not cut to NAMENAME.EXT
        {deep + "\\LONGERNAME.TEXT\\X\\Y", "(too long)"},
        {deep + "\\SUB\\..\\..\\NEWNAME.TXT", parent + "\\NEWNAME.TXT"},  // longer as typed
        {"D:\\LongDirectoryName\\LongDirectoryName\\LongDirectoryName\\LongDirectoryName\\x.txt",
         "D:\\LONGDIRE\\LONGDIRE\\LONGDIRE\\LONGDIRE\\X.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expanded(c.typed), c.full) << c.typed;

    // Nine components cut to 8.3 are still longer than a path may be.
    std::string typed = "D:";
    for (int i = 0; i < 9; ++i) typed.append("\\").append(12, 'A');
    EXPECT_EQ(Expanded(typed), "(too long)");

    // Relative to a deep current directory, too.
    tree.Dir("d/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/ggggggg/h");
    SysChDir(deep);
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Expanded("NAMENAME.EXT"), deep + "\\NAMENAME.EXT");
    EXPECT_EQ(Expanded("SUBDIR\\NAME.TXT"), "(too long)");
    EXPECT_EQ(Expanded("..\\SUB\\NAME.TXT"), parent + "\\SUB\\NAME.TXT");
}

TEST_F(DosPathTest, CurrentDirectoryIsShownByItsDosNames) {
    tree.Dir("d/Long Directory/inner");
    SysChDir("D:\\LONGDI~1\\INNER");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "D:\\LONGDI~1\\INNER");
    EXPECT_EQ(Expanded(""), "D:\\LONGDI~1\\INNER\\");
    EXPECT_EQ(Expanded(".."), "D:\\LONGDI~1");
    EXPECT_EQ(HostCwd(), tree.Path("d/Long Directory/inner"));
}

TEST_F(DosPathTest, SplitTakesDirectoryNameAndExtension) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"D:\\DOS\\*.*", "D:\\DOS\\", "*", ".*"},
        {"D:\\DOS\\README.TXT", "D:\\DOS\\", "README", ".TXT"},
        {"D:\\README", "D:\\", "README", ""},
        {"D:FOO.BAR", "D:", "FOO", ".BAR"},
        {"NAME", "", "NAME", ""},
        {"D:\\A.B\\C", "D:\\A.B\\", "C", ""},
        {"D:\\DOS\\..", "D:\\DOS\\", "..", ""},
        {"D:\\LONGNAMEXYZ.TEXT", "D:\\", "LONGNAME", ".TEX"},
        {"D:\\DOS\\", "D:\\DOS\\", "", ""},
    };
    for (const Case& c : cases) {
        CountedString<67> dir;
        CountedString<8> name;
        CountedString<4> ext;
        SysSplitPath(c.path, dir, name, ext);
        EXPECT_EQ(CsView(dir), c.dir) << c.path;
        EXPECT_EQ(CsView(name), c.name) << c.path;
        EXPECT_EQ(CsView(ext), c.ext) << c.path;
    }
    CountedString<67> dir;
    CountedString<8> name;
    CountedString<4> ext;
    SysSplitPath("D:\\" + std::string(80, 'X') + "\\F", dir, name, ext);
    EXPECT_EQ(dir.Len, 67);
}

TEST_F(DosPathTest, EachDriveKeepsItsOwnDirectory) {
    EXPECT_EQ(Dir(0), "D:\\DOS");
    EXPECT_EQ(Dir(5), "E:\\");
    SysChDir("E:\\X");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "E:\\X");
    EXPECT_EQ(Dir(4), "D:\\DOS");
    EXPECT_EQ(HostCwd(), tree.Path("e/x"));
    EXPECT_EQ(Expanded("d:sub"), "D:\\DOS\\SUB");  // relative to D:'s own directory
    SysChDir("D:");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(HostCwd(), tree.Path("d/dos"));
    SysChDir("sub");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "D:\\DOS\\SUB");
    EXPECT_EQ(Dir(5), "E:\\X");
}

TEST_F(DosPathTest, ChangeDirectoryOutcomes) {
    tree.File("d/dos/file.txt");
    SysChDir("");
    EXPECT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "D:\\DOS");

    SysChDir("Q:\\");
    EXPECT_EQ(SysIOResult(), 15);
    EXPECT_EQ(Dir(0), "D:\\DOS");

    SysChDir("NOPE");
    EXPECT_EQ(SysIOResult(), 3);
    SysChDir("FILE.TXT");
    EXPECT_EQ(SysIOResult(), 3);
    EXPECT_EQ(Dir(0), "D:\\DOS");

    // The drive becomes current first, then its directory is changed.
    SysChDir("E:\\NOPE");
    EXPECT_EQ(SysIOResult(), 3);
    EXPECT_EQ(Dir(0), "E:\\");

    SysChDir("D:\\..\\..");
    EXPECT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "D:\\");
    EXPECT_EQ(HostCwd(), tree.Path("d"));
    EXPECT_EQ(SysIOResult(), 0);  // reading resets it
}

TEST_F(DosPathTest, SymbolicLinksAreFollowedAsTheHostFollowsThem) {
    tree.File("e/x/outside.txt");
    ASSERT_EQ(symlink(tree.Path("e/x").c_str(), tree.Path("d/dos/link").c_str()), 0);
    EXPECT_EQ(DosFindAll("D:\\DOS\\LINK\\*.*", 0x30), (std::vector<std::string>{".", "..", "OUTSIDE.TXT"}));
    SysChDir("D:\\DOS\\LINK");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "D:\\DOS\\LINK");
    // ".." goes back along the DOS path, not to the link target's parent.
    SysChDir("..");
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_EQ(Dir(0), "D:\\DOS");
}

// A host path is named on the drive of the longest root that holds it, as
// given or with its links resolved, each component by its 8.3 name; a name
// that is not there is cut to 8.3 as typed, and a directory ends in "\".
TEST_F(DosPathTest, AHostPathIsNamedOnTheDriveOfTheLongestRootThatHoldsIt) {
    tree.File("d/dos/Long Directory Name/readme.text");
    ASSERT_EQ(symlink(tree.Path("d/dos").c_str(), tree.Path("e/todos").c_str()), 0);
    tree.Map({{'C', ""}, {'D', "d"}}, "d/dos");
    const std::pair<std::string, std::string> cases[] = {
        {tree.Path("d/dos/Long Directory Name/readme.text"), "D:\\DOS\\LONGDI~1\\README~1.TEX"},
        {tree.Path("d"), "D:\\"},
        {tree.Path("d/"), "D:\\"},
        {tree.Path(""), "C:\\"},
        {tree.Path("e/x"), "C:\\E\\X\\"},
        {tree.Path("e/todos/sub"), "D:\\DOS\\SUB\\"},  // through a link: D: holds its target
        {"sub/../Long Directory Name", "D:\\DOS\\LONGDI~1\\"},
        {tree.Path("d/dos/*.txt"), "D:\\DOS\\*.TXT"},
        {tree.Path("d/dos/missing/longername.text"), "D:\\DOS\\MISSING\\LONGERNA.TEX"},
    };
    for (const auto& [host, dos] : cases) {
        std::string named;
        EXPECT_TRUE(SysDosPathOfHost(host, named)) << host;
        EXPECT_EQ(named, dos) << host;
    }
    std::string named;
    EXPECT_FALSE(SysDosPathOfHost("/", named));
    EXPECT_FALSE(SysDosPathOfHost(tree.Path("") + "/../elsewhere", named));
}

// Removed from outside: shown as the root, yet a relative name still names
// the directory that is gone, so nothing is made in the root instead.
TEST_F(DosPathTest, VanishedCurrentDirectoryShowsTheRootButNamesWhatIsGone) {
    SysChDir("SUB");
    ASSERT_EQ(SysIOResult(), 0);
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(rmdir(tree.Path("d/dos/sub").c_str()), 0);
    EXPECT_EQ(Dir(0), "D:\\");
    EXPECT_EQ(Expanded("NEW.TXT"), "D:\\DOS\\SUB\\NEW.TXT");
    EXPECT_EQ(Expanded("..\\NEW.TXT"), "D:\\DOS\\NEW.TXT");
    EXPECT_EQ(Expanded(""), "D:\\DOS\\SUB\\");
    SysMkDir("NEW");
    EXPECT_EQ(SysIOResult(), 3);
    EXPECT_FALSE(tree.Exists("d/new"));
    EXPECT_FALSE(tree.Exists("d/dos/new"));
}

TEST_F(DosPathTest, DiskFigures) {
    std::int64_t size = SysDiskSize(4);
    std::int64_t free = SysDiskFree(4);
    EXPECT_GT(size, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, size);
    EXPECT_EQ(SysDiskSize(0), size);  // 0: the current drive, D:
    EXPECT_EQ(SysDiskSize(17), -1);
    EXPECT_EQ(SysDiskFree(17), -1);
    EXPECT_EQ(SysDiskFree(27), -1);
}

// DosInit reads the drives from the environment.
class DosInitTest : public ::testing::Test {
protected:
    static bool Init() {
        DosDriveMapping bad{};
        std::string why;
        return DosInit(bad, why);
    }
    DriveVariables drives;
    DosTree tree;
};

TEST_F(DosInitTest, StartsOnTheDriveWithTheLongestRootHoldingTheWorkingDirectory) {
    tree.Dir("d/dos/sub");
    setenv("DOSFM_DRIVE_D", tree.Path("d").c_str(), 1);
    setenv("DOSFM_DRIVE_F", (tree.Path("d/dos") + "/").c_str(), 1);
    setenv("DOSFM_DRIVE_G", "", 1);  // empty: as if unset
    ASSERT_EQ(chdir(tree.Path("d/dos/sub").c_str()), 0);
    ASSERT_TRUE(Init());
    EXPECT_EQ(Dir(0), "F:\\SUB");
    EXPECT_EQ(Dir(4), "D:\\");
    EXPECT_EQ(Dir(3), "C:\\");  // C: is the host root by default, at its root
    EXPECT_GT(SysDiskSize(3), 0);
    EXPECT_EQ(SysDiskSize(7), -1);  // G: is not mapped
    EXPECT_EQ(SysDiskSize(5), -1);  // E: is not mapped
}

TEST_F(DosInitTest, ADriveVariableThatNamesNoDirectoryIsRefused) {
    tree.Dir("dir");
    tree.File("file.txt", "text");
    ASSERT_EQ(symlink(tree.Path("gone").c_str(), tree.Path("dangling").c_str()), 0);
    ASSERT_EQ(symlink(tree.Path("loop").c_str(), tree.Path("loop").c_str()), 0);
    ASSERT_EQ(symlink(tree.Path("dir").c_str(), tree.Path("dirlink").c_str()), 0);
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::string>> vars;
        bool refused;
        char letter;  // the letter reported when refused
    };
    const std::string t = tree.Path("");
    const Case cases[] = {
        {"a file", {{'C', t + "/file.txt"}}, true, 'C'},
        {"a file with a trailing slash", {{'D', t + "/file.txt/"}}, true, 'D'},
        {"a missing path", {{'E', t + "/missing"}}, true, 'E'},
        {"a path through a file", {{'F', t + "/file.txt/sub"}}, true, 'F'},
        {"a dangling link", {{'G', t + "/dangling"}}, true, 'G'},
        {"a link loop", {{'H', t + "/loop"}}, true, 'H'},
        {"a relative missing path", {{'I', "nowhere"}}, true, 'I'},
        {"the first of two in letter order", {{'Z', t + "/missing"}, {'B', t + "/file.txt"}}, true, 'B'},
        {"a link to a directory", {{'D', t + "/dirlink"}}, false, 0},
        {"a relative directory", {{'D', "dir/"}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Map({{'D', "d"}}, "d");
        ASSERT_EQ(chdir(t.c_str()), 0);
        DriveVariables::Clear();
        for (const auto& [letter, value] : c.vars) DriveVariables::Set(letter, value);
        DosDriveMapping bad{};
        std::string why;
        EXPECT_EQ(!DosInit(bad, why), c.refused);
        if (!c.refused) continue;
        EXPECT_EQ(bad.Letter, c.letter);
        EXPECT_EQ(bad.HostRoot, getenv((std::string("DOSFM_DRIVE_") + c.letter).c_str()));
        EXPECT_EQ(Dir(0), "D:\\");  // the drives are as they were
        EXPECT_EQ(SysDiskSize(3), -1);
    }
}

TEST_F(DosInitTest, OutsideEveryDriveStartsAtTheLowestRoot) {
    tree.Dir("elsewhere");
    setenv("DOSFM_DRIVE_C", tree.Path("c").c_str(), 1);
    setenv("DOSFM_DRIVE_B", tree.Path("b").c_str(), 1);
    tree.Dir("c");
    tree.Dir("b/inner");
    ASSERT_EQ(chdir(tree.Path("elsewhere").c_str()), 0);
    ASSERT_TRUE(Init());
    EXPECT_EQ(Dir(0), "B:\\");
    EXPECT_EQ(HostCwd(), tree.Path("b"));
    EXPECT_EQ(DosFindAll("C:\\..\\*.*", 0x30), std::vector<std::string>{});  // C: is the empty tree "c"
}
