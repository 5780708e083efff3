#include "common/types.h"
#include "listing/listing.h"

// Each move redraws the entry that loses the highlight and the one that gains
// it; when the selection leaves rows 1 to 19 the listing scrolls one row and
// the grid line that comes into view is drawn. Nothing else is written.

namespace {

void Unmark() {
    DrawEntry(SelRow, SelIndex, NormalAttr);
}

void Mark() {
    DrawEntry(SelRow, SelIndex, HighlightAttr);
}

// SelRow has just stepped one row past the top or the bottom of the window.
void ScrollIn() {
    if (SelRow == 0) {
        SelRow = 1;
        ScrollList(-1);
        DrawGridLine(1, SelLine);
    } else if (SelRow == ListRows + 1) {
        SelRow = ListRows;
        ScrollList(+1);
        DrawGridLine(ListRows, SelLine);
    }
}

void ToLineAbove() {
    --SelLine;
    --SelRow;
    ScrollIn();
}

void ToLineBelow() {
    ++SelLine;
    ++SelRow;
    ScrollIn();
}

}  // namespace

void MoveUp() {
    if (SelLine <= 1) return;
    Unmark();
    SelIndex = static_cast<std::int16_t>(SelIndex - 3);
    ToLineAbove();
    Mark();
}

void MoveDown() {
    if (3 * SelLine >= EntryCount) return;  // no next line
    Unmark();
    SelIndex = static_cast<std::int16_t>(SelIndex + 3);
    if (SelIndex > EntryCount) {
        // The last line is shorter than the selection's column: its last entry.
        SelIndex = EntryCount;
        SelColumn = static_cast<std::int16_t>(EntryCount % 3);
    }
    ToLineBelow();
    Mark();
}

void MoveLeft() {
    if (SelColumn > 1) {
        Unmark();
        --SelColumn;
        --SelIndex;
        Mark();
    } else if (SelIndex > 1) {
        Unmark();
        SelColumn = 3;
        --SelIndex;
        ToLineAbove();
        Mark();
    }
}

void MoveRight() {
    if (SelIndex >= EntryCount) return;
    Unmark();
    ++SelIndex;
    if (SelColumn < 3) {
        ++SelColumn;
    } else {
        SelColumn = 1;
        ToLineBelow();
    }
    Mark();
}

// Page Up and Page Down are made of single moves, each one drawn, so the
// listing scrolls a row at a time. Each loop also ends when a move changes
// nothing, which a valid selection only meets where the loop is meant to stop.

void MoveToFirst() {
    std::int16_t before;
    do {
        before = SelLine;
        MoveUp();
    } while (SelLine != 1 && SelLine != before);
    while (SelIndex > 1) {
        before = SelIndex;
        MoveLeft();
        if (SelIndex == before) break;
    }
}

void MoveToLast() {
    std::int16_t before;
    do {
        before = SelIndex;
        MoveDown();
    } while (SelIndex != EntryCount && SelIndex != before);
    if (SelIndex != before) return;
    do {
        before = SelIndex;
        MoveRight();
    } while (SelIndex != EntryCount && SelIndex != before);
}
