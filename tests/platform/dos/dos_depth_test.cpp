// A DOS path names directories of at most 66 characters ("D:\" included), so
// that a directory with its backslash and any 8.3 name fits a full path of 79.
// Host directories deeper than that are out of the DOS view's reach.

#include <string>

#include "platform/dos/dos.h"
#include "support/dos_tree.h"

namespace {

// 64 characters: D:\AAAAAAAA\...\FFFFFFFF\GGGGGGG
const std::string Deep = "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGG";
const std::string HostDeep = "d/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/ggggggg";

class DosDepthTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.File(HostDeep + "/h/in.txt");          // D:\...\H is 66 characters: reachable
        tree.File(HostDeep + "/hi/beyond.txt");     // D:\...\HI is 67: out of reach
        tree.Map({{'D', "d"}}, "d");
    }
    DosTree tree;
};

}  // namespace

TEST_F(DosDepthTest, DirectoriesUpToTheLimitCanBeSearchedAndEntered) {
    ASSERT_EQ(Deep.size(), 64u);
    EXPECT_EQ(DosFindAll(Deep + "\\H\\*.*", 0x30), (std::vector<std::string>{".", "..", "IN.TXT"}));
    SysChDir(Deep + "\\H");
    EXPECT_EQ(SysIOResult(), 0);
    EXPECT_EQ(std::string(CsView(SysGetDir(0))), Deep + "\\H");
    // Its directory part, as a split gives it, is never cut.
    CountedString<67> dir;
    CountedString<8> name;
    CountedString<4> ext;
    CountedString<79> full;
    ASSERT_TRUE(SysExpandPath("IN.TXT", full));
    SysSplitPath(CsView(full), dir, name, ext);
    EXPECT_EQ(std::string(CsView(dir)), Deep + "\\H\\");
}

TEST_F(DosDepthTest, DeeperDirectoriesAreNotFound) {
    SysSearchRec rec;
    SysFindFirst(Deep + "\\HI\\*.*", 0x30, rec);
    EXPECT_EQ(SysLastError, 3);

    SysChDir(Deep + "\\HI");
    EXPECT_EQ(SysIOResult(), 3);
    EXPECT_EQ(std::string(CsView(SysGetDir(0))), "D:\\");

    SysFile file;
    SysOpenRead(file, Deep + "\\HI\\BEYOND.TXT", 128, IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), 3);

    SysMkDir(Deep + "\\H\\X");  // would be 68 characters
    EXPECT_EQ(SysIOResult(), 3);
    EXPECT_FALSE(tree.Exists(HostDeep + "/h/x"));
    SysMkDir(Deep + "\\X");  // 66: allowed
    EXPECT_EQ(SysIOResult(), 0);
    EXPECT_TRUE(tree.Exists(HostDeep + "/x"));

    // The directory itself still shows in its parent, like any other entry.
    EXPECT_EQ(DosFindAll(Deep + "\\HI", 0x10), std::vector<std::string>{"HI"});
}

TEST_F(DosDepthTest, AWorkingDirectoryTooDeepStartsAtTheDeepestOneInReach) {
    tree.Dir(HostDeep + "/hi/more");
    tree.Map({{'D', "d"}}, HostDeep + "/hi/more");
    EXPECT_EQ(std::string(CsView(SysGetDir(0))), Deep);
}
