#pragma once
// The emulated screen read back cell by cell, for tests that need a screen
// to come back exactly as it was: a whole screen kept, and where two kept
// screens first differ.
//
//   ScreenCells before = TakeScreen(pty);
//   ...  // something that must leave the screen as it was
//   EXPECT_EQ(ScreenDifference(before, TakeScreen(pty)), "");

#include <string>
#include <vector>

#include "e2e/support/pty_session.h"

struct ScreenCells {
    std::vector<PtyCell> Cells;  // row by row
    int Cols = 0;
    PtyCursor Cursor;
};

// Every cell of the screen at its present size, and the cursor.
ScreenCells TakeScreen(PtySession& pty);

// Same glyph and the same look: colours, bold, reverse, underline.
bool SameCell(const PtyCell& a, const PtyCell& b);

// The first cell that differs, both looks told; "" when every cell agrees.
std::string CellDifference(const ScreenCells& before, const ScreenCells& after);

// The same, and then whether the cursor was shown or hidden alike and, when
// shown, stood at the same place.
std::string ScreenDifference(const ScreenCells& before, const ScreenCells& after);

// Glyphs of the cells x1..x2 of row y, joined.
std::string Glyphs(PtySession& pty, int y, int x1 = 1, int x2 = 80);
