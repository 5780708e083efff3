#include <gtest/gtest.h>

#include "common/types.h"
#include "listing/listing.h"
#include "shell/shell.h"
#include "support/dos_tree.h"
#include "support/headless_fixture.h"

namespace {

constexpr std::uint8_t Up = 0x48, Down = 0x50, Right = 0x4D, PgUp = 0x49, PgDn = 0x51, F1 = 0x3B, Home = 0x47;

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
