// The listing in a real terminal: the first question, the grid with its
// highlight, Page Down and Page Up over a full table, entering and leaving a
// directory.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/screen_cells.h"
#include "e2e/support/user_steps.h"

namespace {

std::string Dir(const std::string& name) {
    return DirOpen + name + DirClose;
}

constexpr auto File = ListedFile;

// A row of the prompt window's frame with text inside, padded to the frame.
std::string FramedRow(const std::string& inside) {
    std::string row = "+";
    row += inside;
    row.resize(79, ' ');
    row += '+';
    return row;
}

// Number of cells that a text in the grid takes (« and » are one cell each).
int Width(const std::string& text) {
    int cells = 0;
    for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
    return cells;
}

// A grid row as three texts at columns 1, 28 and 53 with blanks around them.
std::string GridRow(const std::vector<std::string>& entries) {
    static const int columns[] = {1, 28, 53};
    std::string row;
    int at = 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        row += std::string(columns[i] - at, ' ') + entries[i];
        at = columns[i] + Width(entries[i]);
    }
    return row + std::string(81 - at, ' ');
}

class ListingE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(drive.Made()); }

    void MakeFile(const std::string& rel, std::size_t size) const { drive.File(rel, std::string(size, 'x')); }
    void MakeDir(const std::string& rel) const { drive.Dir(rel); }

    PtyOptions Options() const { return drive.Options(); }

    // Answers the first question with D:\ and waits for the listing.
    static bool ListRoot(PtySession& pty, const std::string& firstEntry) {
        if (!pty.WaitForText(PathQuestion)) return false;
        pty.Send("D:\\");
        pty.Send(PtyKeys::Enter);
        return WaitForRow(pty, 1, firstEntry);
    }

    // Until row y begins with the text, highlighted, and the screen is still.
    static bool WaitForRow(PtySession& pty, int y, const std::string& start, int x = 1) {
        return pty.WaitFor([&](PtySession& s) {
            return Glyphs(s, y, x, x + Width(start) - 1) == start && Highlighted(s.Cell(x, y));
        }) && WaitForIdle(pty);
    }

    // Exactly the cells of the one entry at (x, y), wide cells, carry the highlight.
    static void ExpectHighlightOnly(PtySession& pty, int x, int y, int cells) {
        for (int row = 1; row <= 19; ++row) {
            for (int col = 1; col <= 80; ++col) {
                bool inside = row == y && col >= x && col < x + cells;
                ASSERT_EQ(Highlighted(pty.Cell(col, row)), inside)
                    << "cell " << col << "," << row << "\n" << pty.Describe();
            }
        }
    }

    DriveDir drive{"list"};
};

TEST_F(ListingE2E, FirstQuestionInTheFramedPromptWindow) {
    PtySession pty(Options());
    ASSERT_TRUE(pty.WaitForText(PathQuestion)) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(Glyphs(pty, 4), std::string(80, '+'));
    EXPECT_EQ(Glyphs(pty, 21), std::string(80, '+'));
    EXPECT_EQ(Glyphs(pty, 5), FramedRow(PathQuestion));
    for (int y = 6; y <= 20; ++y) EXPECT_EQ(Glyphs(pty, y), FramedRow("")) << "row " << y;
    for (int y = 1; y <= 3; ++y) EXPECT_EQ(Glyphs(pty, y), std::string(80, ' ')) << "row " << y;
    EXPECT_EQ(Glyphs(pty, 22, 2, 49), "DEL : delete           ENTER : type      4 : run");
    PtyCursor cursor = pty.Cursor();
    EXPECT_TRUE(cursor.Visible);
    EXPECT_EQ(cursor.X, 33);
    EXPECT_EQ(cursor.Y, 5);
}

TEST_F(ListingE2E, GridShowsThreeColumnsWithTheHighlightOverTheFirstEntry) {
    MakeFile("alpha.txt", 5);
    MakeFile("beta.dat", 0);
    MakeFile("readme.txt", 1234);
    MakeDir("gamma");
    PtySession pty(Options());
    ASSERT_TRUE(ListRoot(pty, File("ALPHA.TXT", 5))) << pty.Describe();

    EXPECT_EQ(Glyphs(pty, 1), GridRow({File("ALPHA.TXT", 5), File("BETA.DAT", 0), Dir("GAMMA")}));
    EXPECT_EQ(Glyphs(pty, 2), GridRow({File("README.TXT", 1234)}));
    for (int y = 3; y <= 19; ++y) EXPECT_EQ(Glyphs(pty, y), std::string(80, ' ')) << "row " << y;
    ExpectHighlightOnly(pty, 1, 1, 16);
    PtyCell normal = pty.Cell(28, 1);
    EXPECT_EQ(normal.Fg, 7);
    EXPECT_EQ(normal.Bg, 0);
    // The prompt window is gone and the command window is whole again.
    EXPECT_NE(pty.RowText(20).find(" COMMANDS "), std::string::npos);
    EXPECT_EQ(Glyphs(pty, 21, 2, 50), "1 : new directory      2 : rename        3 : copy");
    EXPECT_FALSE(pty.Cursor().Visible);

    // The highlight follows the selection onto the directory, exactly over its text.
    pty.Send(PtyKeys::Right);
    pty.Send(PtyKeys::Right);
    ASSERT_TRUE(WaitForRow(pty, 1, Dir("GAMMA"), 53)) << pty.Describe();
    ExpectHighlightOnly(pty, 53, 1, 7);
}

TEST_F(ListingE2E, PageDownAndUpOverTwoHundredEntries) {
    std::vector<std::string> texts;
    for (int k = 0; k < 200; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.TXT", k);
        MakeFile(name, static_cast<std::size_t>(k % 7));
        texts.push_back(File(name, static_cast<std::size_t>(k % 7)));
    }
    auto line = [&](int l) {
        std::vector<std::string> row;
        for (int k = 3 * l - 3; k < 3 * l && k < 200; ++k) row.push_back(texts[k]);
        return GridRow(row);
    };
    PtySession pty(Options());
    ASSERT_TRUE(ListRoot(pty, texts[0])) << pty.Describe();

    pty.Send(PtyKeys::PageDown);
    ASSERT_TRUE(WaitForRow(pty, 19, texts[199], 28)) << pty.Describe();
    for (int y = 1; y <= 19; ++y) EXPECT_EQ(Glyphs(pty, y), line(48 + y)) << "row " << y;
    ExpectHighlightOnly(pty, 28, 19, Width(texts[199]));

    pty.Send(PtyKeys::PageUp);
    ASSERT_TRUE(WaitForRow(pty, 1, texts[0])) << pty.Describe();
    for (int y = 1; y <= 19; ++y) EXPECT_EQ(Glyphs(pty, y), line(y)) << "row " << y;
    ExpectHighlightOnly(pty, 1, 1, Width(texts[0]));
}

TEST_F(ListingE2E, EnteringADirectoryAndLeavingItByItsParentEntry) {
    MakeFile("alpha.txt", 5);
    MakeDir("gamma");
    MakeFile("gamma/inside.txt", 42);
    PtySession pty(Options());
    ASSERT_TRUE(ListRoot(pty, File("ALPHA.TXT", 5))) << pty.Describe();

    pty.Send(PtyKeys::Right);
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForRow(pty, 1, Dir("."))) << pty.Describe();
    EXPECT_EQ(Glyphs(pty, 1), GridRow({Dir("."), Dir(".."), File("INSIDE.TXT", 42)}));
    ExpectHighlightOnly(pty, 1, 1, 3);

    pty.Send(PtyKeys::Right);
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForRow(pty, 1, File("ALPHA.TXT", 5))) << pty.Describe();
    EXPECT_EQ(Glyphs(pty, 1), GridRow({File("ALPHA.TXT", 5), Dir("GAMMA")}));
    ExpectHighlightOnly(pty, 1, 1, 16);

    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0) << pty.Describe();
}

}  // namespace
