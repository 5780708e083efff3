#include <gtest/gtest.h>

#include <random>

#include "grid_fixture.h"

namespace {

enum class Move { Up, Down, Left, Right, First, Last };

const char* MoveName(Move move) {
    static const char* names[] = {"Up", "Down", "Left", "Right", "PgUp", "PgDn"};
    return names[static_cast<int>(move)];
}

void Perform(Move move) {
    switch (move) {
    case Move::Up:
        MoveUp();
        break;
    case Move::Down:
        MoveDown();
        break;
    case Move::Left:
        MoveLeft();
        break;
    case Move::Right:
        MoveRight();
        break;
    case Move::First:
        MoveToFirst();
        break;
    case Move::Last:
        MoveToLast();
        break;
    }
}

}  // namespace

class Moves : public GridTest {
protected:
    // The listing window over a command window area that no move may touch.
    void ShowListing(int count, int index, int row) {
        Fill(count);
        Select(index, row);
        Cells base = Screen();
        for (int y = 20; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) Put(base, x, y, '*', 0x1F);
        Show(Expected(base));
    }

    static void ExpectValidSelection() {
        EXPECT_GE(SelIndex, 1);
        EXPECT_LE(SelIndex, EntryCount);
        EXPECT_GE(SelColumn, 1);
        EXPECT_LE(SelColumn, 3);
        EXPECT_EQ(SelIndex, 3 * (SelLine - 1) + SelColumn);
        EXPECT_GE(SelRow, 1);
        EXPECT_LE(SelRow, 19);
        EXPECT_LE(SelRow, SelLine);
    }
};

// One arrow key: the selection lands where the grid says, and exactly the two
// entries and, when the listing scrolls, the one new grid line are written.
TEST_F(Moves, SingleMovesRedrawOnlyTheTwoEntriesAndTheLineScrolledIn) {
    struct Case {
        int count, from, row;
        Move move;
        int to, toRow, scroll;  // scroll: +1 contents up, -1 down, 0 none
    } cases[] = {
        // One entry: nothing moves.
        {1, 1, 1, Move::Up, 1, 1, 0},
        {1, 1, 1, Move::Down, 1, 1, 0},
        {1, 1, 1, Move::Left, 1, 1, 0},
        {1, 1, 1, Move::Right, 1, 1, 0},
        // Two and three entries: one line.
        {2, 1, 1, Move::Right, 2, 1, 0},
        {2, 2, 1, Move::Right, 2, 1, 0},
        {2, 2, 1, Move::Left, 1, 1, 0},
        {2, 1, 1, Move::Down, 1, 1, 0},
        {3, 2, 1, Move::Right, 3, 1, 0},
        {3, 3, 1, Move::Right, 3, 1, 0},
        {3, 2, 1, Move::Up, 2, 1, 0},
        {3, 3, 1, Move::Up, 3, 1, 0},
        {3, 3, 1, Move::Down, 3, 1, 0},
        // 57 entries fill the window exactly: never a scroll.
        {57, 55, 19, Move::Down, 55, 19, 0},
        {57, 57, 19, Move::Right, 57, 19, 0},
        {57, 54, 18, Move::Right, 55, 19, 0},
        {57, 4, 2, Move::Left, 3, 1, 0},
        {57, 5, 2, Move::Up, 2, 1, 0},
        {57, 5, 2, Move::Down, 8, 3, 0},
        // 58 entries: a last line of one entry, below the window.
        {58, 55, 19, Move::Down, 58, 19, +1},
        {58, 56, 19, Move::Down, 58, 19, +1},
        {58, 57, 19, Move::Down, 58, 19, +1},
        {58, 57, 19, Move::Right, 58, 19, +1},
        {58, 57, 10, Move::Down, 58, 11, 0},
        {58, 58, 19, Move::Up, 55, 18, 0},
        {58, 58, 19, Move::Left, 57, 18, 0},
        {58, 58, 19, Move::Right, 58, 19, 0},
        {58, 4, 1, Move::Up, 1, 1, -1},
        {58, 6, 1, Move::Up, 3, 1, -1},
        {58, 4, 1, Move::Left, 3, 1, -1},
        // 200 entries: a last line of two.
        {200, 198, 19, Move::Down, 200, 19, +1},
        {200, 197, 5, Move::Down, 200, 6, 0},
        {200, 196, 19, Move::Down, 199, 19, +1},
        {200, 200, 19, Move::Down, 200, 19, 0},
        {200, 200, 19, Move::Right, 200, 19, 0},
        {200, 145, 1, Move::Up, 142, 1, -1},
        {200, 1, 1, Move::Up, 1, 1, 0},
        {200, 1, 1, Move::Left, 1, 1, 0},
        {200, 3, 1, Move::Up, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries, " + MoveName(c.move) + " from " + std::to_string(c.from) +
                     " on row " + std::to_string(c.row));
        ShowListing(c.count, c.from, c.row);
        Cells before = Poisoned(Screen());
        Show(before);

        Perform(c.move);

        EXPECT_EQ(SelIndex, c.to);
        EXPECT_EQ(SelRow, c.toRow);
        EXPECT_EQ(SelColumn, (c.to - 1) % 3 + 1);
        EXPECT_EQ(SelLine, (c.to - 1) / 3 + 1);
        ExpectValidSelection();

        Cells expected = before;
        if (c.to != c.from) {
            SetAttr(expected, c.from, c.row, NormalAttr);
            if (c.scroll != 0) {
                int cleared = c.scroll > 0 ? 19 : 1;
                Cells shifted = expected;
                for (int y = 1; y <= 19; ++y) {
                    int source = y + c.scroll;
                    for (int x = 1; x <= 80; ++x) {
                        if (source >= 1 && source <= 19) {
                            shifted[Offset(x, y)] = expected[Offset(x, source)];
                            shifted[Offset(x, y) + 1] = expected[Offset(x, source) + 1];
                        } else {
                            Put(shifted, x, y, ' ', NormalAttr);
                        }
                    }
                }
                expected = shifted;
                for (int k = 3 * SelLine - 2; k <= 3 * SelLine && k <= EntryCount; ++k)
                    PutEntry(expected, k, cleared, NormalAttr);
            }
            SetAttr(expected, c.to, c.toRow, HighlightAttr);
        }
        EXPECT_EQ(Differences(expected, Screen()), "");
    }
}

// Page Up and Page Down walk by single moves to the first or the last entry;
// the screen they leave is the one the selection implies, and nothing of it
// is sent to the terminal before the program next waits for a key.
TEST_F(Moves, PageMovesEndOnTheFirstOrLastEntry) {
    struct Case {
        int count, from, row;
        Move move;
        int to, toRow;
    } cases[] = {
        {1, 1, 1, Move::Last, 1, 1},
        {1, 1, 1, Move::First, 1, 1},
        {2, 1, 1, Move::Last, 2, 1},
        {2, 2, 1, Move::First, 1, 1},
        {3, 1, 1, Move::Last, 3, 1},
        {57, 1, 1, Move::Last, 57, 19},
        {57, 57, 19, Move::First, 1, 1},
        {57, 30, 10, Move::Last, 57, 19},
        {58, 1, 1, Move::Last, 58, 19},
        {58, 58, 19, Move::First, 1, 1},
        {200, 1, 1, Move::Last, 200, 19},
        {200, 200, 19, Move::First, 1, 1},
        {200, 200, 19, Move::Last, 200, 19},
        {200, 101, 3, Move::Last, 200, 19},
        {200, 147, 1, Move::First, 1, 1},
        {200, 3, 1, Move::First, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries, " + MoveName(c.move) + " from " + std::to_string(c.from) +
                     " on row " + std::to_string(c.row));
        ShowListing(c.count, c.from, c.row);
        Cells base = Screen();
        int presents = keys.Presents();

        Perform(c.move);

        EXPECT_EQ(SelIndex, c.to);
        EXPECT_EQ(SelRow, c.toRow);
        ExpectValidSelection();
        EXPECT_EQ(Differences(Expected(base), Screen()), "");
        EXPECT_EQ(keys.Presents(), presents);
    }
    // Page Down over 200 entries from entry 1 ends in column 2 of line 67.
    ShowListing(200, 1, 1);
    MoveToLast();
    EXPECT_EQ(SelColumn, 2);
    EXPECT_EQ(SelLine, 67);
}

// Any sequence of keys keeps the selection valid and the screen the one that
// the selection implies.
TEST_F(Moves, RandomKeysKeepTheSelectionAndTheScreenInStep) {
    std::mt19937 random(20240611);
    for (int count : {1, 2, 3, 4, 57, 58, 59, 60, 131, 200}) {
        SCOPED_TRACE(std::to_string(count) + " entries");
        ShowListing(count, 1, 1);
        Cells base = Screen();
        for (int step = 0; step < 400; ++step) {
            // Page keys now and then, arrows mostly.
            int pick = static_cast<int>(random() % 20);
            Move move = pick == 0 ? Move::First : pick == 1 ? Move::Last : static_cast<Move>(pick % 4);
            Perform(move);
            ExpectValidSelection();
            std::string differences = Differences(Expected(base), Screen());
            if (!differences.empty()) {
                ADD_FAILURE() << "after step " << step << " (" << MoveName(move) << "):\n" << differences;
                break;
            }
        }
    }
}
