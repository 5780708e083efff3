#include <gtest/gtest.h>

#include "grid_fixture.h"

class Grid : public GridTest {
protected:
    // Junk everywhere, so that drawing shows what it clears and what it leaves.
    static Cells Junk() {
        Cells cells;
        for (int i = 0; i < ScreenBytes; i += 2) {
            cells[i] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
            cells[i + 1] = 0x1E;
        }
        return cells;
    }

    static std::string Row(const Cells& cells, int y) {
        return std::string(reinterpret_cast<const char*>(cells.data()) + Offset(1, y), 160);
    }
};

TEST_F(Grid, ListingShowsTheFirstScreenfulWithEntryOneHighlighted) {
    for (int count : {0, 1, 5, 57, 60}) {
        SCOPED_TRACE(std::to_string(count) + " entries");
        Fill(count);
        Select(1, 1);
        Cells junk = Junk();
        Show(junk);

        DrawListing();

        // Rows 1..19 hold exactly the grid (entries 58 and up are not shown);
        // rows 20..25 are not touched.
        EXPECT_EQ(Differences(Expected(junk), Screen()), "");
    }
}

// A line drawn as one text shows the same cells as the same line drawn entry
// by entry, in each of the three shapes a line can have.
TEST_F(Grid, GridLineMatchesTheListingsDrawingOfTheSameLine) {
    for (int count : {6, 5, 4}) {
        SCOPED_TRACE(std::to_string(count) + " entries, line 2");
        Fill(count);
        DrawListing();
        Cells listed = Screen();
        ScrClearRow(2, NormalAttr);

        DrawGridLine(2, 2);

        EXPECT_EQ(Row(Screen(), 2), Row(listed, 2));
    }
}

TEST_F(Grid, GridLineCutsTheFirstTwoEntriesToTheirColumns) {
    // A 64-bit size makes a file text wider than its column.
    Fill(3);
    SetEntry(1, "HUGE.IMG", "HUGE.IMG       1234567890123456");  // 31 characters
    SetEntry(2, "BIG.DAT", "BIG.DAT        1234567890");          // 25 characters
    DrawListing();
    // Entry by entry, the second shows in full, up to column 52.
    EXPECT_EQ(RowText(1, 28, 52), "BIG.DAT        1234567890");

    ScrClearRow(1, NormalAttr);
    DrawGridLine(1, 1);
    EXPECT_EQ(RowText(1, 1, 27), "HUGE.IMG       1234567890  ");
    EXPECT_EQ(RowText(1, 28, 52), "BIG.DAT        12345678  ");
    EXPECT_EQ(RowText(1, 53, 71), "F003.TXT       3003");

    // Without a third entry the second is not cut.
    EntryCount = 2;
    ScrClearRow(1, NormalAttr);
    DrawGridLine(1, 1);
    EXPECT_EQ(RowText(1, 28, 53), "BIG.DAT        1234567890 ");
}

// An entry wider than the rest of its row stops at column 80: the next row
// belongs to another grid line, below row 19 to the command window.
TEST_F(Grid, NothingIsDrawnPastTheEndOfTheRow) {
    Fill(3);
    SetEntry(3, "SPARSE.VHD", "SPARSE.VHD     9223372036854775807");  // 34 characters
    Cells junk = Junk();
    Show(junk);

    DrawEntry(19, 3, HighlightAttr);
    EXPECT_EQ(RowText(19, 53, 80), "SPARSE.VHD     9223372036854");
    EXPECT_EQ(AttrAt(80, 19), HighlightAttr);
    EXPECT_EQ(Row(Screen(), 20), Row(junk, 20));

    Show(junk);
    ScrClearRow(19, NormalAttr);
    DrawGridLine(19, 1);
    EXPECT_EQ(RowText(19, 53, 80), "SPARSE.VHD     9223372036854");
    EXPECT_EQ(Row(Screen(), 20), Row(junk, 20));
}

TEST_F(Grid, HighlightCoversExactlyTheEntrysText) {
    Fill(6);
    DrawListing();
    DrawEntry(2, 5, HighlightAttr);  // "F005.TXT       5005" from column 28
    for (int x = 1; x <= 80; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        EXPECT_EQ(AttrAt(x, 2), x >= 28 && x <= 46 ? HighlightAttr : NormalAttr);
    }
}
