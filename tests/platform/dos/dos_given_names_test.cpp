// A DOS name, once handed out, keeps naming the host entry it was handed out
// for, whatever another program adds to or removes from the directory
// meanwhile; a name whose entry is gone names nothing, and no later entry
// takes it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/dos_tree.h"

namespace {

using Names = std::vector<std::string>;

struct ChangeCase {
    const char* Story;
    Names Before;       // host files of d/sub when it is first listed
    Names Added;        // made by another program after the listing
    Names Removed;      // removed by another program after the listing
    const char* Erased;  // the DOS name then erased
    std::uint16_t EraseError;
    Names HostsAfter;   // host files of d/sub after the erase
    Names ListedAfter;  // the listing read again
};

const std::vector<ChangeCase> ChangeCases = {
    {"a new name that sorts first takes no number handed out",
     {"Long File One.txt", "Long File Two.txt", "LONGFI~1.TXT"},
     {"Long File Aaa.txt"},
     {},
     "LONGFI~2.TXT",
     0,
     {"LONGFI~1.TXT", "Long File Aaa.txt", "Long File Two.txt"},
     {"LONGFI~1.TXT", "LONGFI~3.TXT", "LONGFI~4.TXT"}},
    {"the name of an entry that is gone names nothing",
     {"Long File One.txt", "Long File Two.txt"},
     {},
     {"Long File One.txt"},
     "LONGFI~1.TXT",
     DosFileNotFound,
     {"Long File Two.txt"},
     {"LONGFI~2.TXT"}},
    {"an entry that comes back under its host name has its name back",
     {"Long File One.txt", "Long File Two.txt"},
     {"Long File One.txt", "Long File Aaa.txt"},
     {"Long File One.txt"},
     "LONGFI~1.TXT",
     0,
     {"Long File Aaa.txt", "Long File Two.txt"},
     {"LONGFI~2.TXT", "LONGFI~3.TXT"}},
    {"a case variant that appears later does not take the name",
     {"readme.txt"},
     {"README.TXT"},
     {},
     "README.TXT",
     0,
     {"README.TXT"},
     {"README~1.TXT"}},
    {"a host name that spells a name handed out as an alias gets a new number",
     {"Long File One.txt"},
     {"LONGFI~1.TXT"},
     {"Long File One.txt"},
     "LONGFI~1.TXT",
     DosFileNotFound,
     {"LONGFI~1.TXT"},
     {"LONGFI~2.TXT"}},
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.Story;
}

class DosGivenNamesTest : public DosDrivesTest, public ::testing::WithParamInterface<ChangeCase> {};

}  // namespace

TEST_P(DosGivenNamesTest, AChangeFromOutsideNeverMakesANameNameAnotherEntry) {
    const ChangeCase& c = GetParam();
    for (const std::string& host : c.Before) tree.File("d/sub/" + host, host);
    DosFindAll("D:\\SUB\\*.*", 0x20);
    for (const std::string& host : c.Removed) ASSERT_EQ(unlink(tree.Path("d/sub/" + host).c_str()), 0) << host;
    for (const std::string& host : c.Added) tree.File("d/sub/" + host, host);

    SysErase(std::string("D:\\SUB\\") + c.Erased, IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), c.EraseError) << c.Story;
    EXPECT_EQ(tree.List("d/sub"), c.HostsAfter) << c.Story;
    EXPECT_EQ(DosFindAll("D:\\SUB\\*.*", 0x20), c.ListedAfter) << c.Story;
}

INSTANTIATE_TEST_SUITE_P(Stories, DosGivenNamesTest, ::testing::ValuesIn(ChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return "Story" + std::to_string(info.index); });

TEST_F(DosDrivesTest, ADirectoryOnThePathStaysTheOneEntered) {
    tree.File("d/My Documents B/NOTES.TXT", "b");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x30), (Names{"MYDOCU~1"}));
    // Entered: its files are listed through the name handed out.
    EXPECT_EQ(DosFindAll("D:\\MYDOCU~1\\*.*", 0x30), (Names{".", "..", "NOTES.TXT"}));
    tree.File("d/My Documents A/README.TXT", "a");
    EXPECT_EQ(DosFindAll("D:\\MYDOCU~1\\*.*", 0x30), (Names{".", "..", "NOTES.TXT"}));
    SysErase("D:\\MYDOCU~1\\README.TXT", IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), DosFileNotFound);
    EXPECT_TRUE(tree.Exists("d/My Documents A/README.TXT"));
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x30), (Names{"MYDOCU~1", "MYDOCU~2"}));
}

TEST_F(DosDrivesTest, ANameTheDosViewGivesANewEntryIsItsOwn) {
    tree.File("d/Long File One.txt");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x20), (Names{"LONGFI~1.TXT"}));
    ASSERT_EQ(unlink(tree.Path("d/Long File One.txt").c_str()), 0);
    // The name handed out names nothing now, so it may be made anew; the
    // entry made is listed under the name it was made with.
    SysFile file;
    SysCreate(file, "D:\\LONGFI~1.TXT", 1, IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    SysClose(file);
    tree.File("d/Long File One.txt");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x20), (Names{"LONGFI~1.TXT", "LONGFI~2.TXT"}));
    EXPECT_TRUE(tree.Exists("d/longfi~1.txt"));
    SysRename("D:\\LONGFI~2.TXT", "D:\\NEW.TXT", IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    EXPECT_TRUE(tree.Exists("d/new.txt"));
    EXPECT_FALSE(tree.Exists("d/Long File One.txt"));
}

TEST_F(DosDrivesTest, ANewStartNumbersInHostNameOrder) {
    tree.File("d/Long File One.txt");
    tree.File("d/Long File Two.txt");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x20), (Names{"LONGFI~1.TXT", "LONGFI~2.TXT"}));
    tree.File("d/Long File Aaa.txt");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x20), (Names{"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT"}));
    CountedString<79> full;
    ASSERT_TRUE(SysExpandPath("D:\\LONGFI~3.TXT", full));
    EXPECT_EQ(std::string(CsView(full)), "D:\\LONGFI~3.TXT");
    tree.Map({{'D', "d"}}, "d");
    SysErase("D:\\LONGFI~1.TXT");
    EXPECT_EQ(tree.List("d"), (Names{"Long File One.txt", "Long File Two.txt"}));
}

TEST_F(DosDrivesTest, TheCurrentDirectoryKeepsItsNameToo) {
    tree.Dir("d/Project Beta");
    SysChDir("D:\\PROJEC~1");
    ASSERT_EQ(SysIOResult(), 0);
    tree.Dir("d/Project Alpha");
    EXPECT_EQ(std::string(CsView(SysGetDir(0))), "D:\\PROJEC~1");
    EXPECT_EQ(DosFindAll("D:\\*.*", 0x30), (Names{"PROJEC~1", "PROJEC~2"}));
    SysChDir("..");
    SysChDir("PROJEC~2");
    ASSERT_EQ(SysIOResult(), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), tree.Path("d/Project Alpha"));
}

namespace {

// What each DOS name of a listing opens: every file holds its host name.
std::map<std::string, std::string> ContentsByName(const std::string& dir) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : DosFindAll(dir + "*.*", 0x20)) {
        SysFile file;
        SysOpenRead(file, dir + name, 1);
        char bytes[64];
        std::uint16_t done = 0;
        SysReadBlock(file, bytes, sizeof bytes, done);
        SysClose(file);
        contents[name] = std::string(bytes, done);
    }
    return contents;
}

}  // namespace

TEST_F(DosDrivesTest, AWholeDirectoryKeepsEveryNameWhenNewcomersSortFirst) {
    // One stem for all, past nine so the numbers take characters of the base.
    for (int k = 0; k < 1500; ++k) {
        std::string host = "Report " + std::to_string(1000 + k) + ".txt";
        tree.File("d/big/" + host, host);
    }
    std::map<std::string, std::string> before = ContentsByName("D:\\BIG\\");
    ASSERT_EQ(before.size(), 1500u);
    for (int k = 0; k < 300; ++k) {
        std::string host = "Report !" + std::to_string(k) + ".txt";
        tree.File("d/big/" + host, host);
    }
    std::map<std::string, std::string> after = ContentsByName("D:\\BIG\\");
    ASSERT_EQ(after.size(), 1800u);
    std::size_t newcomers = 0;
    for (const auto& [name, content] : after) {
        auto had = before.find(name);
        if (had != before.end()) {
            EXPECT_EQ(content, had->second) << name;
        } else {
            EXPECT_EQ(content.rfind("Report !", 0), 0u) << name << " names " << content;
            ++newcomers;
        }
    }
    EXPECT_EQ(newcomers, 300u);
}
