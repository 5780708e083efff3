#include <unistd.h>

#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "platform/console/console.h"

class Reload : public ListingOnScreen {
protected:
    void SetUp() override {
        ListingOnScreen::SetUp();
        tree.File("d/sub/a.txt", "abc");
        tree.File("d/sub/b.txt");
        tree.Dir("d/sub/inner");
        tree.File("d/other.txt", "x");
    }

    // Rows 1..3 are the part of the listing window that the prompt window
    // leaves in view.
    static bool ListingRowsEmpty(const Question& q) {
        for (int y = 0; y < 3; ++y) {
            if (q.Rows[y] != std::string(80, ' ')) return false;
        }
        return true;
    }
};

TEST_F(Reload, AsksInThePromptWindowThenListsTheAnswer) {
    Answer({"d:\\sub\\"});
    ReloadListing(true);

    ASSERT_EQ(Asked().size(), 1u);
    const Question& q = Asked()[0];
    EXPECT_EQ(q.Rows[3], std::string(80, '+'));
    EXPECT_EQ(q.Rows[20], std::string(80, '+'));
    EXPECT_EQ(q.Rows[4], "+Please enter directory or path:" + std::string(47, ' ') + "+");
    EXPECT_TRUE(q.Cursor.Visible);
    EXPECT_EQ(q.Cursor.X, 33);  // the answer follows the colon directly
    EXPECT_EQ(q.Cursor.Y, 5);

    EXPECT_EQ(CsView(ListPath), "D:\\SUB\\*.*");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "INNER"}));
    EXPECT_EQ(SelIndex, 1);
    EXPECT_EQ(SelColumn, 1);
    EXPECT_EQ(SelLine, 1);
    EXPECT_EQ(SelRow, 1);
    // The first screenful with entry 1 highlighted; the command window is back.
    EXPECT_EQ(RowText(1), Dir(".") + std::string(27 - 3, ' ') + Dir("..") + std::string(25 - 4, ' ') +
                              "A.TXT          3" + std::string(12, ' '));
    EXPECT_EQ(RowText(2, 1, 30), "B.TXT          0           " + Dir("INNER").substr(0, 3));
    EXPECT_EQ(AttrAt(1, 1), HighlightAttr);
    EXPECT_EQ(AttrAt(3, 1), HighlightAttr);
    EXPECT_EQ(AttrAt(4, 1), NormalAttr);
    EXPECT_EQ(RowText(3), std::string(80, ' '));
    EXPECT_NE(RowText(20).find(" COMMANDS "), std::string::npos);
    EXPECT_EQ(RowText(21, 1, 18), "*1 : new directory");
    EXPECT_FALSE(WindowExists(PromptWindow));
    EXPECT_FALSE(ConCursor().Visible);
}

TEST_F(Reload, AnEmptyScanAsksAgainWithTheEmptyListingBehind) {
    // A missing directory, an empty root, a mask that matches nothing.
    Answer({"d:\\nope\\", "e:\\", "d:\\sub\\*.xyz", "d:\\sub\\i*.*"});
    ReloadListing(true);

    ASSERT_EQ(Asked().size(), 4u);
    for (std::size_t i = 1; i < Asked().size(); ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        EXPECT_TRUE(ListingRowsEmpty(Asked()[i]));
        // A fresh prompt window: the question alone, the earlier answer gone.
        EXPECT_EQ(Asked()[i].Rows[4], Asked()[0].Rows[4]);
        EXPECT_EQ(Asked()[i].Rows[5], "+" + std::string(78, ' ') + "+");
    }
    EXPECT_EQ(CsView(ListPath), "D:\\SUB\\I*.*");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"INNER"}));
    EXPECT_FALSE(WindowExists(PromptWindow));
}

TEST_F(Reload, AnEmptyAnswerListsTheCurrentDirectory) {
    SysChDir("D:\\SUB");
    Answer({""});
    ReloadListing(true);
    EXPECT_EQ(CsView(ListPath), "D:\\SUB\\*.*");
    EXPECT_EQ(EntryCount, 5);
}

TEST_F(Reload, RescanWithoutAskingShowsChangesAndResetsTheSelection) {
    Answer({"d:\\sub\\"});
    ReloadListing(true);
    MoveRight();
    MoveRight();
    tree.File("d/sub/c.txt", "cc");

    Answer({});
    ReloadListing(false);

    EXPECT_EQ(Asked().size(), 0u);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "C.TXT", "INNER"}));
    EXPECT_EQ(SelIndex, 1);
    EXPECT_EQ(AttrAt(1, 1), HighlightAttr);
    EXPECT_EQ(AttrAt(53, 1), NormalAttr);
}

class Navigate : public ListingOnScreen {
protected:
    void SetUp() override {
        ListingOnScreen::SetUp();
        tree.Dir("d/dos/sub");
        tree.File("d/dos/sub/deep.txt");
        tree.File("d/dos/sort.exe");
        tree.File("d/dos/ro.com", "", 0444);
        tree.File("d/top.txt");
    }
};

TEST_F(Navigate, IntoSubdirectoriesAndBackToTheParent) {
    struct Case {
        const char* listed;
        const char* entry;
        const char* then;
    } cases[] = {
        {"d:\\dos\\sub\\", "..", "D:\\DOS\\*.*"},
        {"d:\\dos\\", "SUB", "D:\\DOS\\SUB\\*.*"},
        {"d:\\dos\\s*.*", "SUB", "D:\\DOS\\SUB\\*.*"},  // the mask is not kept
        {"d:\\dos\\sub\\*", "..", "D:\\DOS\\*.*"},
        {"d:\\dos", "DOS", "D:\\DOS\\*.*"},  // a directory listed as itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listed) + ", " + c.entry);
        List(c.listed);
        MoveToLast();
        EnterDirectory(IndexOf(c.entry));
        EXPECT_EQ(CsView(ListPath), c.then);
        EXPECT_EQ(SelIndex, 1);
        EXPECT_EQ(SelRow, 1);
        EXPECT_EQ(AttrAt(1, 1), HighlightAttr);
        EXPECT_EQ(Asked().size(), 0u);
    }
}

TEST_F(Navigate, DotChangesNothing) {
    List("d:\\dos\\");
    MoveRight();
    MoveLeft();
    auto before = RowText(1);
    tree.File("d/dos/new.txt");  // a rescan would show it
    EnterDirectory(IndexOf("."));
    EXPECT_EQ(CsView(ListPath), "D:\\DOS\\*.*");
    EXPECT_EQ(EntryCount, 5);
    EXPECT_EQ(RowText(1), before);
}

// The root of a drive lists no "..": one that did would still not lead above it.
TEST_F(Navigate, ParentOfARootIsTheRoot) {
    List("d:\\");
    CsAssign(Entries[1].Name, "..");
    CsAssign(Entries[1].Display, Dir(".."));
    EnterDirectory(1);
    EXPECT_EQ(CsView(ListPath), "D:\\*.*");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"DOS", "TOP.TXT"}));
}

// A read-only file carries the directory marks; entering it finds nothing,
// and the path is asked for.
TEST_F(Navigate, EnteringAFileMarkedAsDirectoryAsksForAPath) {
    List("d:\\dos\\");
    ASSERT_TRUE(IsDirectoryEntry(IndexOf("RO.COM")));
    Answer({"d:\\dos\\sub\\"});
    EnterDirectory(IndexOf("RO.COM"));
    EXPECT_EQ(Asked().size(), 1u);
    EXPECT_EQ(CsView(ListPath), "D:\\DOS\\SUB\\*.*");
}

// A path past 79 characters is cut before the scan, here through the mask:
// the subdirectory is then listed as its own single entry.
TEST_F(Navigate, OverlongPathIsCutBeforeTheScan) {
    std::string host = "d", dos = "D:";
    for (int i = 0; i < 6; ++i) host += "/dddddddd", dos += "\\DDDDDDDD";
    host += "/eeeee.eee", dos += "\\EEEEE.EEE\\";  // 67 characters, as long as a directory may be
    ASSERT_EQ(dos.size(), 67u);
    tree.Dir(host + "/abcdefgh.ijk");
    List(dos.c_str());
    EnterDirectory(IndexOf("ABCDEFGH.IJK"));
    EXPECT_EQ(CsView(ListPath), dos + "ABCDEFGH.IJK");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"ABCDEFGH.IJK"}));
}

// Components longer than 8.3 are cut where the path is read, so the listed
// path names the directory on screen and every move from it starts there.
TEST_F(Navigate, LongComponentsAreListedByTheirDosNames) {
    const std::string deep = "d/longdire/longdire/longdire";
    const std::string typed = "D:\\LONGDIRECTORYNAMEAA\\LONGDIRECTORYNAMEAA\\LONGDIRECTORYNAMEAA\\";
    tree.File(deep + "/longdire/sub/right.txt");
    tree.File(deep + "/longsub/wrong.txt");
    tree.File(deep + "/abc/def/in.txt");

    List((typed + "LONGDIRECTORYN\\").c_str());
    EXPECT_EQ(CsView(ListPath), "D:\\LONGDIRE\\LONGDIRE\\LONGDIRE\\LONGDIRE\\*.*");
    EnterDirectory(IndexOf("SUB"));
    EXPECT_EQ(CsView(ListPath), "D:\\LONGDIRE\\LONGDIRE\\LONGDIRE\\LONGDIRE\\SUB\\*.*");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "RIGHT.TXT"}));

    List((typed + "ABC\\DEF\\").c_str());
    EnterDirectory(IndexOf(".."));
    EXPECT_EQ(CsView(ListPath), "D:\\LONGDIRE\\LONGDIRE\\LONGDIRE\\ABC\\*.*");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "DEF"}));
}

// A relative answer is joined to a deep current directory and cut to 8.3
// before the length limit applies, so its trailing backslash survives.
TEST_F(Navigate, RelativeLongAnswerInADeepDirectoryKeepsItsBackslash) {
    std::string host = "d", dos = "D:";
    for (int i = 0; i < 6; ++i) host += "/longdire", dos += "\\LONGDIRE";
    tree.File(host + "/longdire/inside.txt");
    SysChDir(dos);
    ASSERT_EQ(SysIOResult(), 0);

    List("longdirectorynameabcdefghij\\");
    EXPECT_EQ(CsView(ListPath), dos + "\\LONGDIRE\\*.*");
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{".", "..", "INSIDE.TXT"}));
}

// A file too large for ten digits still ends before the next column, also
// while the selection moves over it.
TEST_F(Navigate, AHugeFileStaysInItsColumn) {
    for (const char* name : {"a.txt", "b.txt", "huge.img", "z.txt"}) tree.File(std::string("d/big/") + name);
    ASSERT_EQ(truncate(tree.Path("d/big/huge.img").c_str(), 12'345'678'901LL), 0);
    List("d:\\big\\");  // . .. A.TXT, then B.TXT HUGE.IMG Z.TXT
    MoveDown();
    MoveRight();
    MoveRight();
    EXPECT_EQ(RowText(2, 28, 80), "HUGE.IMG       12056327K Z.TXT          0" +
                                      std::string(12, ' '));
    EXPECT_EQ(AttrAt(53, 2), HighlightAttr);
    EXPECT_EQ(AttrAt(52, 2), NormalAttr);
}
