#include <gtest/gtest.h>

#include "common/types.h"
#include "listing/listing.h"
#include "platform/dos/dos.h"
#include "shell/shell.h"
#include "support/dos_tree.h"
#include "support/headless_fixture.h"

namespace {

constexpr std::uint8_t Up = PcScanUp, Down = PcScanDown, Right = PcScanRight, PgUp = PcScanPgUp, PgDn = PcScanPgDn,
                       F1 = PcScanF1, Home = PcScanHome;

}  // namespace

class CommandLoopTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        tree.File("d/sub/a.txt", "abc");
        tree.File("d/sub/b.txt");
        tree.File("d/sub/inner/deep.txt");
        tree.Map({{'D', "d"}}, "d");
    }

    // Runs the loop over the keys scripted so far, which end with Esc.
    void Run() {
        keys.Key(0x1B);
        QuitRequested = false;
        CommandLoop();
        EXPECT_TRUE(keys.ScriptDone());
    }

    static std::string Listed() { return std::string(CsView(ListPath)); }

    DosTree tree;
};

TEST_F(CommandLoopTest, KeysMoveEnterAndAskByTheSelectedEntry) {
    keys.Type("d:\\sub\\\r");
    StartUp();
    ASSERT_EQ(Listed(), "D:\\SUB\\*.*");  // ., .., A.TXT, B.TXT, INNER
    ASSERT_EQ(EntryCount, 5);

    // To INNER; 2, 3 and 4 mean nothing on a directory.
    keys.Extended(Right).Extended(Right).Extended(Right).Extended(Right).Type("234");
    Run();
    EXPECT_EQ(SelIndex, 5);
    EXPECT_EQ(AttrAt(28, 2), HighlightAttr);
    EXPECT_EQ(Listed(), "D:\\SUB\\*.*");

    // Enter on a directory enters it; 1 on .. goes back up.
    keys.Key(0x0D);
    Run();
    EXPECT_EQ(Listed(), "D:\\SUB\\INNER\\*.*");
    keys.Extended(Right).Type("1");
    Run();
    EXPECT_EQ(Listed(), "D:\\SUB\\*.*");
    EXPECT_EQ(SelIndex, 1);

    // Keys without a meaning here, on the file B.TXT: nothing happens.
    keys.Extended(Down).Type("89x0").Extended(F1).Extended(Home);
    Run();
    EXPECT_EQ(SelIndex, 4);
    EXPECT_EQ(AttrAt(1, 2), HighlightAttr);
    EXPECT_EQ(Listed(), "D:\\SUB\\*.*");

    // 1 on a file asks for a new path; Page Down and Up then walk the listing.
    keys.Type("1d:\\sub\\inner\\\r").Extended(PgDn);
    Run();
    EXPECT_EQ(Listed(), "D:\\SUB\\INNER\\*.*");
    EXPECT_EQ(SelIndex, 3);
    keys.Extended(PgUp).Extended(Up);
    Run();
    EXPECT_EQ(SelIndex, 1);
    EXPECT_EQ(AttrAt(1, 1), HighlightAttr);
    EXPECT_EQ(AttrAt(53, 1), NormalAttr);
}

TEST_F(CommandLoopTest, DirectoryAndProgramKeysReachTheirCommands) {
    tree.File("d/sub/run.sh", "#!/bin/sh\ntouch ran.txt\n", 0755);
    keys.Type("d:\\sub\\\r");
    StartUp();
    ASSERT_EQ(EntryCount, 6);  // ., .., A.TXT, B.TXT, INNER, RUN.SH

    // 7 makes a directory; 8 removes it, and Del removes another.
    keys.Type("7gone\r7also\r");
    Run();
    ASSERT_TRUE(tree.Exists("d/sub/gone"));
    ASSERT_TRUE(tree.Exists("d/sub/also"));
    keys.Extended(Right).Extended(Right).Extended(Right).Type("8");  // ALSO, after ., .. and A.TXT
    keys.Extended(Right).Extended(Right).Extended(Right).Extended(Right).Extended(PcScanDel);  // GONE, after B.TXT
    Run();
    EXPECT_FALSE(tree.Exists("d/sub/also"));
    EXPECT_FALSE(tree.Exists("d/sub/gone"));

    // 8 on a file does nothing; 6 changes the default directory; 5 shows it and
    // waits for a key.
    keys.Extended(Right).Extended(Right).Type("8").Type("6sub\\inner\r");
    Run();
    EXPECT_TRUE(tree.Exists("d/sub/a.txt"));
    EXPECT_EQ(CsView(SysGetDir(0)), "D:\\SUB\\INNER");
    keys.Type("5x");
    Run();
    EXPECT_EQ(Listed(), "D:\\SUB\\*.*");

    // 4 on a file runs it, in the default directory.
    keys.Extended(PgDn).Type("4\r");
    Run();
    EXPECT_TRUE(tree.Exists("d/sub/inner/ran.txt"));
}
