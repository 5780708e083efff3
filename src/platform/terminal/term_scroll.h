#pragma once
// Only the renderer uses this (and its tests).
//
// Rows of the next frame that are rows of the shown frame moved up or down,
// as a listing scrolled by a line shows them: the block of rows whose scroll
// by the terminal itself leaves the least to draw, and the bytes of that
// scroll. The terminal scrolls a block in one of two ways:
//
//   - within a scrolling region set around it (csr): an index at its bottom
//     row (ind) or a reverse index at its top row (ri) per row, or deleting
//     or inserting lines at its top (dl1, il1, dl, il); the region is the
//     whole screen again at once, and nothing outside it ever moves;
//   - without a region, deleting or inserting lines at its top, which moves
//     every row below it too, so only for a block that ends at the screen's
//     last row.
//
// The block is chosen by an estimate of the bytes each way would leave; the
// renderer then weighs the one chosen against drawing without it, byte for
// byte, so a scroll is sent only when it is shorter.

#include <cstddef>

#include "platform/terminal/term_render.h"

struct TermScroll {
    int Top = 0;      // the block's first and last row
    int Bottom = -1;
    int Shift = 0;    // rows its content moves up (> 0) or down (< 0); 0: none
    TermCell Fill{};  // what the rows the scroll brings in show
    // Moved in one sequence rather than a row at a time, so that a row of
    // the block that stays the same never shows another for a moment.
    bool OneStep = false;
};

// The block worth scrolling from shown to next, or one of Shift 0. The fill
// is a blank in the terminal's own colours, or on a terminal whose erase
// gives the current background, a blank in the colours next mostly shows.
TermScroll TermFindScroll(const TermCaps& caps, const TermShown& shown, const TermFrame& next);

// The bytes that scroll the block on a terminal of screenRows rows, once the
// attributes are those of the fill; none when the terminal cannot scroll it
// without moving other rows. The cursor is not known after them.
struct TermScrollBytes {
    char Data[256];
    std::size_t Length = 0;
};
TermScrollBytes TermScrollSequence(const TermCaps& caps, const TermScroll& scroll, int screenRows);
