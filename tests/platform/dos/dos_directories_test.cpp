/*
 * Makes and removes directories through DOS paths on two mapped host trees, then checks both the
 * error code and the host side. The helpers make one call and fetch its code at once, so a code
 * belongs to the path just tried. Refused cases run after the successful ones and must leave the
 * host tree as it was.
 */
#include <string>

#include "platform/dos/dos.h"
#include "support/dos_tree.h"

namespace {

class DosDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("d/dos/sub");
        tree.Dir("d/dos/empty");
        tree.File("d/dos/file.txt", "", 0444);
        tree.Dir("e/x");
        tree.Map({{'D', "d"}, {'E', "e"}}, "d/dos");
        // Gives E: a current directory of its own, then returns to D:, which still stands in \DOS
        // from the mapping. Relative names such as "NEW" therefore land in d/dos, and both D:\DOS
        // and E:\X count as current when their removal is tried.
        SysChDir("E:\\X");
        SysChDir("D:");
        SysIOResult();
    }

    static std::uint16_t MkDir(const std::string& path) {
        SysMkDir(path);
        return SysIOResult();
    }

    static std::uint16_t RmDir(const std::string& path) {
        SysRmDir(path);
        return SysIOResult();
    }

    DosTree tree;
};

}  // namespace

TEST_F(DosDirectoriesTest, MakeDirectory) {
    EXPECT_EQ(MkDir("NEW"), 0);
    EXPECT_TRUE(tree.Exists("d/dos/new"));
    EXPECT_EQ(MkDir("D:\\DOS\\SUB\\Inner"), 0);
    EXPECT_TRUE(tree.Exists("d/dos/sub/inner"));
    // Seventeen characters are cut to the first eight, "longdire".
    EXPECT_EQ(MkDir("D:\\DOS\\longdirectoryname"), 0);
    EXPECT_TRUE(tree.Exists("d/dos/longdire"));

    struct Case {
        const char* path;
        std::uint16_t code;
    };
    // A taken name gives 5, an unusable name or a missing parent 3, an unknown drive 15.
    const Case refused[] = {
        {"SUB", 5},           {"sub", 5},       {"FILE.TXT", 5},  {"D:\\DOS\\", 5},  // the listed directory itself
        {"D:\\", 5},          {"A+B", 3},       {"NO*", 3},       {"NOPE\\X", 3},
        {"Q:\\X", 15},
    };
    for (const Case& c : refused) EXPECT_EQ(MkDir(c.path), c.code) << c.path;
}

TEST_F(DosDirectoriesTest, RemoveDirectory) {
    EXPECT_EQ(RmDir("D:\\DOS\\EMPTY"), 0);
    EXPECT_FALSE(tree.Exists("d/dos/empty"));

    tree.Dir("d/dos/sub/leaf");
    struct Case {
        const char* path;
        std::uint16_t code;
    };
    const Case refused[] = {
        {"D:\\DOS\\SUB", 5},           // not empty
        {"D:\\DOS\\SUB\\LEAF\\.", 5},  // "." of a directory that is not current
        {"D:\\DOS\\SUB\\LEAF\\..", 5},
        {"D:\\DOS\\.", 16},            // the current directory of D:
        {".", 16},
        {"D:\\DOS", 16},
        {"E:\\X", 16},                 // the current directory of E:
        {"..", 5},
        {"D:\\", 5},
        {"D:\\DOS\\FILE.TXT", 3},      // a file
        {"D:\\DOS\\NONE", 3},
        {"Q:\\X", 15},
    };
    for (const Case& c : refused) EXPECT_EQ(RmDir(c.path), c.code) << c.path;
    EXPECT_TRUE(tree.Exists("d/dos/sub/leaf"));
    EXPECT_TRUE(tree.Exists("e/x"));
}
