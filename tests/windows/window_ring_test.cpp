/*
 * Tests the ring of window records and the copying of screen rectangles on which windows rest.
 * RootWindow is both the record of the start screen and the end mark of the ring: Next leads from
 * it to the top window and on down, Prev to the lowest, and a search that fails comes back to it.
 * The fixture fills the screen with a pattern and sets the cursor before InitWindows, because the
 * root takes its saved cells and cursor from that moment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/memory/heap.h"
#include "platform/memory/video.h"
#include "screen/screen.h"
#include "support/headless_fixture.h"
#include "windows/windows.h"

namespace {

// Every cell tells its position, so a misplaced copy shows.
void FillPattern() {
    // Cell (1, 1) gets 'A' + 8 = 'I' with attribute 4. One column on, the character moves by 7 and
    // the attribute by 1; one row down, by 1 and 3.
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ScrPutCell(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                       static_cast<std::uint8_t>('A' + (x * 7 + y) % 50), static_cast<std::uint8_t>(y * 3 + x));
}

// Lists the ids from the top window down, so windows opened as 1, 2, 3 read "321". The walk ends
// only on meeting the root again, and an id above 9 would not come out as a digit.
std::string Order() {
    std::string ids;
    for (WindowRecord* r = RootWindow->Next; r != RootWindow; r = r->Next) ids += static_cast<char>('0' + r->Id);
    return ids;
}

void OpenPlain(std::uint8_t id, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    OpenWindow(id, x1, y1, x2, y2, 7, 7, CountedString<255>{}, CountedString<255>{});
}

}  // namespace

class WindowRing : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        FillPattern();
        ConGotoXY(12, 17);
        std::memcpy(startScreen, VideoMemory, sizeof startScreen);
        InitWindows();
    }
    std::uint8_t startScreen[4000];
};

TEST_F(WindowRing, StartsWithTheRootHoldingTheWholeScreen) {
    const WindowRecord& root = *RootWindow;
    EXPECT_EQ(root.Next, RootWindow);
    EXPECT_EQ(root.Prev, RootWindow);
    EXPECT_TRUE((RootWindow->Next == RootWindow));
    EXPECT_FALSE(WindowExists(0));
    EXPECT_EQ(root.Id, 0);
    EXPECT_EQ(root.Framed, 0);
    EXPECT_EQ(root.X1, 1);
    EXPECT_EQ(root.Y1, 1);
    EXPECT_EQ(root.X2, 80);
    EXPECT_EQ(root.Y2, 25);
    EXPECT_EQ(root.CursorX, 12);
    EXPECT_EQ(root.CursorY, 17);
    // 80 columns by 25 rows at two bytes a cell.
    ASSERT_EQ(root.SavedSize, 4000);
    EXPECT_EQ(std::memcmp(root.SavedCells, startScreen, 4000), 0);
}

TEST_F(WindowRing, SearchForAnIdNotOpenEndsAtTheRoot) {
    OpenPlain(4, 1, 1, 10, 10);
    WindowRecord* rec = nullptr;
    // Id 0 is the root's own, yet it must count as not open: FindWindow gives the root for it just
    // as for a miss, so a caller tells a hit by comparing with RootWindow.
    for (std::uint8_t id : {0, 3, 5, 255}) {
        FindWindow(id, rec);
        EXPECT_EQ(rec, RootWindow) << int(id);
        EXPECT_FALSE(WindowExists(id)) << int(id);
    }
    FindWindow(4, rec);
    EXPECT_EQ(rec, RootWindow->Next);
    EXPECT_TRUE(WindowExists(4));
}

TEST_F(WindowRing, LinkPutsARecordOnTopAndUnlinkJoinsItsNeighbours) {
    // Records on the stack serve here because the test only links and unlinks them; none is closed
    // or discarded, which would give back memory.
    WindowRecord a{}, b{};
    a.Id = 1;
    b.Id = 2;
    LinkWindow(&a, RootWindow);
    EXPECT_EQ(RootWindow->Next, &a);
    EXPECT_EQ(RootWindow->Prev, &a);
    EXPECT_EQ(a.Next, RootWindow);
    EXPECT_EQ(a.Prev, RootWindow);

    // The ring now runs root, b, a, root: a new record goes in right after the root, and the old
    // top gets it as its Prev.
    LinkWindow(&b, RootWindow);
    EXPECT_EQ(Order(), "21");
    EXPECT_EQ(RootWindow->Prev, &a);
    EXPECT_EQ(a.Prev, &b);

    WindowRecord* removed = nullptr;
    UnlinkWindow(removed, &b);
    EXPECT_EQ(removed, &b);
    EXPECT_EQ(Order(), "1");
    EXPECT_EQ(a.Prev, RootWindow);
    EXPECT_EQ(b.Next, &a);  // the removed record keeps its own links
    UnlinkWindow(removed, &a);
    EXPECT_EQ(RootWindow->Next, RootWindow);
    EXPECT_EQ(RootWindow->Prev, RootWindow);
}

// A discard drops the record and its cells only: the screen, the console
// window, the cursor and the attribute stay as the discarded window left them.
TEST_F(WindowRing, DiscardLeavesTheScreenAndTheConsoleAlone) {
    struct Case {
        const char* name;
        const char* open;  // ids opened in this order over fixed rectangles
        std::uint8_t discard;
        const char* orderAfter;
    } cases[] = {
        {"only window", "1", 1, ""},
        {"top window", "123", 3, "21"},
        {"middle window", "123", 2, "31"},
        {"lowest window", "123", 1, "32"},
        {"id not open", "12", 7, "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty heap and a new root, so its byte counts owe nothing to
        // the case before.
        HeapReset();
        InitWindows();
        std::uint32_t heapBefore = HeapBytesInUse();
        for (const char* p = c.open; *p != 0; ++p) {
            std::uint8_t k = static_cast<std::uint8_t>(*p - '0');
            // Window 1 covers (10, 3) to (30, 11), window 2 (20, 6) to (40, 14), window 3 (30, 9)
            // to (50, 17), so neighbours overlap and a repaint on discard would show.
            OpenPlain(k, static_cast<std::uint8_t>(k * 10), static_cast<std::uint8_t>(k * 3),
                      static_cast<std::uint8_t>(k * 10 + 20), static_cast<std::uint8_t>(k * 3 + 8));
        }
        std::uint32_t heapOpen = HeapBytesInUse();
        ConWrite("xy");
        SetTextAttr(0x4E);
        std::uint8_t screen[4000];
        std::memcpy(screen, VideoMemory, sizeof screen);
        ConOrigin origin = ConWindowOrigin();
        int cx = ConWhereX(), cy = ConWhereY();

        WindowRecord* rec = nullptr;
        FindWindow(c.discard, rec);
        // Read before the discard, after which the record may no longer be used. An id not open
        // finds the root, and size 0 then stands for "nothing to free".
        std::uint16_t size = rec == RootWindow ? 0 : rec->SavedSize;
        DiscardWindow(c.discard);

        EXPECT_EQ(Order(), c.orderAfter);
        EXPECT_FALSE(WindowExists(c.discard));
        EXPECT_EQ((RootWindow->Next == RootWindow), *c.orderAfter == 0);
        EXPECT_EQ(std::memcmp(screen, VideoMemory, sizeof screen), 0);
        EXPECT_EQ(ConWindowOrigin().X, origin.X);
        EXPECT_EQ(ConWindowOrigin().Y, origin.Y);
        EXPECT_EQ(ConWhereX(), cx);
        EXPECT_EQ(ConWhereY(), cy);
        EXPECT_EQ(ConTextAttr, 0x4E);
        if (size == 0) {
            EXPECT_EQ(HeapBytesInUse(), heapOpen);
        } else {
            EXPECT_LT(HeapBytesInUse(), heapOpen);
        }
        while (!(RootWindow->Next == RootWindow)) CloseActiveWindow();
        // Back to the count before any window was opened: this proves that the discard released
        // the record as well as its cells, where the check above only asks for less.
        EXPECT_EQ(HeapBytesInUse(), heapBefore);
        for (WindowRecord* r = RootWindow->Next; r != RootWindow; r = r->Next) {
            EXPECT_EQ(r->Next->Prev, r);
            EXPECT_EQ(r->Prev->Next, r);
        }
    }
}

TEST_F(WindowRing, SavedRectanglesArePackedRowByRow) {
    // Two rows of three cells take 12 bytes, the second row starting at byte 6 with no gap; the
    // last two bytes are there to catch an overrun.
    std::uint8_t block[14];
    std::memset(block, 0xEE, sizeof block);
    SaveRect(block, 3, 2, 5, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(block[i * 2], CharAt(3 + i, 2));
        EXPECT_EQ(block[i * 2 + 1], AttrAt(3 + i, 2));
        EXPECT_EQ(block[6 + i * 2], CharAt(3 + i, 3));
        EXPECT_EQ(block[6 + i * 2 + 1], AttrAt(3 + i, 3));
    }
    EXPECT_EQ(block[12], 0xEE);
    EXPECT_EQ(block[13], 0xEE);

    // Restored one row lower and further right, the block lands cell for cell.
    RestoreRect(block, 40, 10, 42, 11);
    EXPECT_EQ(RowText(10, 40, 42), RowText(2, 3, 5));
    EXPECT_EQ(RowText(11, 40, 42), RowText(3, 3, 5));
    EXPECT_EQ(AttrAt(42, 11), AttrAt(5, 3));
    // The cells just right of the first row and just left of the second must keep the start
    // pattern.
    EXPECT_EQ(CharAt(43, 10), startScreen[(9 * 80 + 42) * 2]);
    EXPECT_EQ(CharAt(39, 11), startScreen[(10 * 80 + 38) * 2]);
}

TEST_F(WindowRing, OneCellRectangleMovesTwoBytes) {
    std::uint8_t block[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The last cell of the screen, bytes 3998 and 3999.
    SaveRect(block, 80, 25, 80, 25);
    EXPECT_EQ(block[0], CharAt(80, 25));
    EXPECT_EQ(block[1], AttrAt(80, 25));
    EXPECT_EQ(block[2], 0xEE);
    block[0] = 'Z';
    // A restore that copied more than one cell would carry this 'Q' into (2, 1).
    block[2] = 'Q';
    RestoreRect(block, 1, 1, 1, 1);
    EXPECT_EQ(CharAt(1, 1), 'Z');
    EXPECT_EQ(CharAt(2, 1), startScreen[2]);
}

TEST_F(WindowRing, RectanglesWithRowsReversedCopyNothing) {
    std::uint8_t block[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Rows 5 to 4 make an empty range: nothing may be stored in the block, nor written to the
    // screen on the way back.
    SaveRect(block, 1, 5, 2, 4);
    EXPECT_EQ(block[0], 0xEE);
    RestoreRect(block, 1, 5, 2, 4);
    EXPECT_EQ(std::memcmp(VideoMemory, startScreen, 4000), 0);
}
