/*
 * Flattens the emulated screen into a list of cells and words the first mismatch between two such
 * copies for a test's failure message. The comparison goes from size to cells to cursor and stops
 * at the first layer that differs; an empty string means no difference was found.
 */
#include "e2e/support/screen_cells.h"

#include <cstddef>
#include <sstream>

namespace {

void Tell(std::ostringstream& out, const PtyCell& cell) {
    out << '"' << cell.Glyph << "\" " << cell.Fg << "/" << cell.Bg;
    if (cell.Bold) out << " bold";
    if (cell.Reverse) out << " reverse";
    if (cell.Underline) out << " underline";
}

}  // namespace

ScreenCells TakeScreen(PtySession& pty) {
    ScreenCells screen;
    screen.Cols = pty.Cols();
    // Row by row, so cell (x, y) lands at index (y - 1) * Cols + x - 1; CellDifference turns an
    // index back into a position on that basis.
    for (int y = 1; y <= pty.Rows(); ++y) {
        for (int x = 1; x <= pty.Cols(); ++x) screen.Cells.push_back(pty.Cell(x, y));
    }
    screen.Cursor = pty.Cursor();
    return screen;
}

bool SameCell(const PtyCell& a, const PtyCell& b) {
    return a.Glyph == b.Glyph && a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Reverse == b.Reverse &&
           a.Underline == b.Underline;
}

std::string CellDifference(const ScreenCells& before, const ScreenCells& after) {
    // The count alone would not do: 80x25 and 100x20 both hold 2000 cells.
    if (before.Cols != after.Cols || before.Cells.size() != after.Cells.size()) return "another size";
    for (std::size_t i = 0; i < before.Cells.size(); ++i) {
        if (SameCell(before.Cells[i], after.Cells[i])) continue;
        // At 80 columns index 165 is told as "cell 6,3": 165 % 80 + 1 and 165 / 80 + 1.
        std::size_t cols = static_cast<std::size_t>(before.Cols);
        std::ostringstream where;
        where << "cell " << i % cols + 1 << "," << i / cols + 1 << ": ";
        Tell(where, before.Cells[i]);
        where << " became ";
        Tell(where, after.Cells[i]);
        return where.str();
    }
    return "";
}

std::string ScreenDifference(const ScreenCells& before, const ScreenCells& after) {
    std::string cells = CellDifference(before, after);
    if (!cells.empty()) return cells;
    const PtyCursor& a = before.Cursor;
    const PtyCursor& b = after.Cursor;
    if (a.Visible != b.Visible) return "the cursor was shown or hidden";
    // Visibility is equal by now, so testing one side is enough; a hidden cursor may have moved
    // without counting as a difference.
    if (a.Visible && (a.X != b.X || a.Y != b.Y)) {
        return "the cursor moved from " + std::to_string(a.X) + "," + std::to_string(a.Y) + " to " +
               std::to_string(b.X) + "," + std::to_string(b.Y);
    }
    return "";
}

std::string Glyphs(PtySession& pty, int y, int x1, int x2) {
    std::string text;
    for (int x = x1; x <= x2; ++x) text += pty.Cell(x, y).Glyph;
    return text;
}
