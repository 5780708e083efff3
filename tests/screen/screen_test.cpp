/*
 * Drives the text-screen routines on the headless screen and reads the cells back as characters
 * and attributes. Positions are one-based, columns 1 to 80 and rows 1 to 25, and a cell is two
 * bytes, the character first and then its attribute. The routines write relative to a base, a
 * segment and an offset, which ScrInit sets and the last test redirects and then puts back.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/memory/far_memory.h"
#include "platform/memory/heap.h"
#include "platform/memory/video.h"
#include "support/headless_fixture.h"

class Screen : public HeadlessTest {
protected:
    // Fills every cell with a character that tells its position.
    static void Pattern() {
        // The characters run from '0' to 'W', never a blank, so a cleared cell stands out. Each
        // row is the one above shifted by one column, so a row that moved no longer matches: cell
        // (1, 1) holds '2' and cell (1, 2) holds '3'.
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) ScrPutCell(x, y, static_cast<std::uint8_t>('0' + (x + y) % 40), y);
    }
};

TEST_F(Screen, InitChoosesTheSegmentFromTheVideoMode) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t seg;
    } cases[] = {{7, 0xB000}, {3, 0xB800}};
    for (const Case& c : cases) {
        // The mode must be set before ScrInit, which picks the segment from it.
        VideoSetMode(c.mode);
        ScrInit();
        EXPECT_EQ(ScreenSeg, c.seg);
        EXPECT_EQ(ScreenOfs, 0);
        ScrPutCell(2, 1, 'Q', 0x1F);
        EXPECT_EQ(CharAt(2, 1), 'Q');
    }
}

TEST_F(Screen, RunsAndTextsContinueOnTheNextRow) {
    // A count of zero writes nothing, so row 5 stays blank.
    ScrPutRun(0, 5, 5, 'X', 7);
    EXPECT_EQ(RowText(5), std::string(80, ' '));
    // Five cells from column 78 fill columns 78 to 80 of row 3 and go on in columns 1 and 2 of row
    // 4.
    ScrPutRun(5, 78, 3, '#', 0x1E);
    EXPECT_EQ(RowText(3, 77, 80), " ###");
    EXPECT_EQ(RowText(4, 1, 3), "## ");
    EXPECT_EQ(AttrAt(1, 4), 0x1E);
    ScrWriteText(79, 10, 0x70, "abc");
    EXPECT_EQ(RowText(10, 79, 80), "ab");
    EXPECT_EQ(CharAt(1, 11), 'c');
    EXPECT_EQ(AttrAt(1, 11), 0x70);
}

TEST_F(Screen, CellCopiesUseOneBasedBufferIndexes) {
    std::uint8_t buffer[12];
    for (int i = 0; i < 12; ++i) buffer[i] = static_cast<std::uint8_t>('a' + i);
    // Cell 4 starts at byte (4 - 1) * 2 = 6, so the characters are g, i and k, and the first
    // attribute is h.
    ScrPutCells(10, 2, 4, 3, buffer);  // cells 4..6 = bytes 6..11
    EXPECT_EQ(RowText(2, 10, 12), "gik");
    EXPECT_EQ(AttrAt(10, 2), 'h');
    ScrPutCells(10, 2, 1, 0, buffer);
    EXPECT_EQ(RowText(2, 10, 12), "gik");
    std::uint8_t back[6] = {};
    ScrGetCells(10, 2, 1, 3, back);
    EXPECT_EQ(std::memcmp(back, buffer + 6, 6), 0);
}

TEST_F(Screen, ClearRowTouchesOnlyThatRow) {
    Pattern();
    std::string row4 = RowText(4), row6 = RowText(6);
    ScrClearRow(5, 0x17);
    EXPECT_EQ(RowText(5), std::string(80, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(AttrAt(x, 5), 0x17);
    EXPECT_EQ(RowText(4), row4);
    EXPECT_EQ(RowText(6), row6);
}

TEST_F(Screen, ScrollMovesOnlyTheRectangle) {
    Pattern();
    std::string before[26];
    for (int y = 1; y <= 25; ++y) before[y] = RowText(y);

    ScrScroll(0, 5, 3, 10, 8, 7);
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(RowText(y), before[y]);

    ScrScroll(255, 5, 3, 10, 8, 0x17);  // down by one
    EXPECT_EQ(RowText(3, 5, 10), "      ");
    EXPECT_EQ(AttrAt(5, 3), 0x17);
    // The saved strings count from zero: substr(4, 6) is columns 5 to 10, and the indexes 3 and 10
    // below are columns 4 and 11, just outside the rectangle.
    for (int y = 4; y <= 8; ++y) EXPECT_EQ(RowText(y, 5, 10), before[y - 1].substr(4, 6));
    for (int y = 1; y <= 25; ++y) {
        EXPECT_EQ(CharAt(4, y), static_cast<std::uint8_t>(before[y][3]));
        EXPECT_EQ(CharAt(11, y), static_cast<std::uint8_t>(before[y][10]));
    }
    EXPECT_EQ(RowText(9), before[9]);

    // The scroll above changed the screen; the same pattern again makes the saved rows valid for
    // the next one.
    Pattern();
    ScrScroll(1, 1, 1, 80, 19, 7);  // the listing scroll: rows 20..25 untouched
    for (int y = 1; y <= 18; ++y) EXPECT_EQ(RowText(y), before[y + 1]);
    EXPECT_EQ(RowText(19), std::string(80, ' '));
    for (int y = 20; y <= 25; ++y) EXPECT_EQ(RowText(y), before[y]);
}

TEST_F(Screen, PutRectTakesTheNamedBufferCells) {
    static std::uint8_t full[4000];
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            full[((y - 1) * 80 + x - 1) * 2] = static_cast<std::uint8_t>('A' + y);
            full[((y - 1) * 80 + x - 1) * 2 + 1] = static_cast<std::uint8_t>(x);
        }
    // The last two arguments name the buffer cell, column 2 of row 4, that lands at (5, 3). Screen
    // row y thus shows buffer row y + 1, and columns 5 to 10 carry the attributes 2 to 7.
    ScrPutRect(full, 5, 3, 10, 6, 2, 4);
    for (int y = 3; y <= 6; ++y) {
        EXPECT_EQ(RowText(y, 5, 10), std::string(6, static_cast<char>('A' + y + 1)));
        EXPECT_EQ(AttrAt(5, y), 2);
        EXPECT_EQ(AttrAt(10, y), 7);
        EXPECT_EQ(CharAt(4, y), ' ');
        EXPECT_EQ(CharAt(11, y), ' ');
    }
    EXPECT_EQ(CharAt(5, 2), ' ');
    EXPECT_EQ(CharAt(5, 7), ' ');
}

TEST_F(Screen, TheBaseCanDesignateAHeapBlock) {
    // The size is 80 * 25 cells of two bytes, so the last cell, (80, 25), starts at byte (24 * 80
    // + 79) * 2 = 3998.
    auto* block = static_cast<std::uint8_t*>(SysGetMem(4000));
    std::uint16_t seg, ofs;
    ASSERT_TRUE(SysFarAddress(block, seg, ofs));
    std::uint16_t screen = ScreenSeg;
    ScreenSeg = seg;
    ScrSetOffset(ofs);
    ScrPutCell(1, 1, 'H', 0x4F);
    ScrWriteText(80, 25, 7, "Z");
    ScreenSeg = screen;
    ScrSetOffset(0);
    EXPECT_EQ(block[0], 'H');
    EXPECT_EQ(block[1], 0x4F);
    EXPECT_EQ(block[3998], 'Z');
    EXPECT_EQ(CharAt(1, 1), ' ');  // the screen itself was not written

    ScrSetOffset(160);  // cell (1, 1) is now byte 160 of the video memory
    ScrPutCell(1, 1, 'K', 7);
    ScrSetOffset(0);
    EXPECT_EQ(CharAt(1, 2), 'K');
}
