#pragma once
// Only the terminal's own files use this (and its tests).
//
// The one way cells reach the terminal. Given the terminal's capabilities,
// the frame it shows and the next frame, TermRender hands out the bytes that
// turn the one into the other, and nothing else: no I/O, no clock, no state
// of its own, so it is tested with tables over terminal descriptions.
//
//   - only the cells that changed, each reached by the shortest step the
//     description offers from where the cursor is (an absolute move, a column
//     or row address, a relative step, a carriage return), or by writing again
//     the few unchanged cells in between when that is shorter;
//   - a run of blanks up to the end of a row as an erase to the end of the
//     line, one inside a row as an erase of characters, where the terminal has
//     them and erasing gives the run's colours;
//   - the terminal's last cell written without scrolling on a terminal whose
//     cursor wraps at once (automatic margins without the delayed wrap): with
//     the margins off, or written one cell early and pushed there by an insert;
//   - a run of one character written once and repeated, where the terminal
//     repeats characters and that is shorter;
//   - an attribute sent only where the next cell's differs from the last one
//     sent: a run of changed cells in the attributes in use is sent first,
//     wherever it is, and nothing is sent to tidy up after an update;
//   - rows of the shown frame that the next one holds moved up or down
//     scrolled there by the terminal itself (term_scroll.h) when that and the
//     cells still different are shorter than drawing them, the rows outside
//     the scrolled block never moving;
//   - the cursor hidden before the drawing and shown after it; a hidden cursor
//     stays where the last cell left it.

#include <cstddef>
#include <cstdint>

#include "platform/terminal/term_colour.h"

// The capabilities the renderer uses, read from the terminal description
// once (TermReadCaps); an empty string is one the terminal lacks. Padding is
// dropped: terminals that need it are not driven at their baud rate here. A
// line feed is taken as a plain step down: the terminal's output modes never
// add a carriage return to it.
struct TermCaps {
    static constexpr std::size_t CapSize = 64;
    using Cap = char[CapSize];
    Cap Cup{}, Hpa{}, Vpa{}, Cuf{}, Cub{}, Cud{}, Cuu{}, Cuf1{}, Cub1{}, Cud1{}, Cuu1{}, Cr{};
    Cap El{}, Ech{}, Ich{}, Rep{}, Rmam{}, Smam{}, Csr{}, Clear{};
    Cap Ind{}, Ri{}, Dl1{}, Il1{}, Dl{}, Il{};
    Cap Sgr0{}, Bold{}, Rev{}, Smul{}, Setaf{}, Setab{}, Op{};
    Cap Civis{}, Cnorm{};
    bool LastCellScrolls = false;  // automatic margins without the delayed wrap
    bool BackColourErase = false;  // an erase fills with the current background
    TermColourMode Colours = TermColourMode::Colour16;
    // What each screen byte is sent as (its UTF-8 glyph, or its ASCII stand-in)
    // and whether that takes one column for sure.
    char Glyph[256][4]{};
    std::uint8_t GlyphLength[256]{};
    bool GlyphOneColumn[256]{};
};

// One cell: a screen byte painted in an attribute, or (not Painted) a byte in
// the terminal's own colours without attributes, as a cleared terminal shows
// it. All zero is such a blank (00h shows as a blank), so frames cost no
// memory until they are drawn on.
struct TermCell {
    std::uint8_t Ch = 0;
    std::uint8_t Attr = 0;
    bool Painted = false;
};

inline bool operator==(const TermCell& a, const TermCell& b) {
    return a.Ch == b.Ch && a.Painted == b.Painted && (!a.Painted || a.Attr == b.Attr);
}

// How a cell looks on the terminal, whether its glyph is a blank, and
// whether an erase in a look leaves what writing blanks in it would: no
// attribute that shows on a blank, and colours an erase gives.
TermLook TermCellLook(const TermCaps& caps, const TermCell& cell);
bool TermCellBlank(const TermCaps& caps, const TermCell& cell);
bool TermEraseGives(const TermCaps& caps, const TermLook& look);

// Rows below the PC screen that the terminal draws: a blank one and the
// status line.
constexpr int TermMaxRows = 27;
constexpr int TermMaxCols = 512;

// The cells of the terminal from its top-left (Rows x Cols of them, at most
// the terminal's size), the terminal's size, and the cursor (0-based).
struct TermFrame {
    int Rows = 0;
    int Cols = 0;
    int ScreenRows = 0;
    int ScreenCols = 0;
    int CursorRow = 0;
    int CursorCol = 0;
    bool CursorVisible = false;
    // Only the first Rows x Cols are in use; the pages beyond them are never
    // touched, so they cost no memory.
    TermCell Cells[TermMaxRows * TermMaxCols];

    TermCell& At(int row, int col) { return Cells[row * Cols + col]; }
    const TermCell& At(int row, int col) const { return Cells[row * Cols + col]; }
};

// What the terminal shows beside its cells: whether they are known, where
// its cursor is, the attributes in use and whether the cursor is shown (-1:
// not known).
struct TermShownState {
    bool Known = false;
    int Row = -1;
    int Col = -1;
    bool LookKnown = false;
    TermLook Look{-1, -1, false, false, false};
    int CursorVisible = -1;
};

// What the terminal shows: its cells (when Known) and the rest.
struct TermShown : TermShownState {
    TermFrame Frame;
};

// Where the renderer's bytes go.
class TermSink {
public:
    virtual void Put(const char* bytes, std::size_t length) = 0;

protected:
    ~TermSink() = default;
};

// Sends what turns the terminal from shown into next, and makes shown next.
// A shown frame of another size, or not known, has every cell sent.
void TermRender(const TermCaps& caps, TermShown& shown, const TermFrame& next, TermSink& out);

// Clears the terminal (in its own colours, the scrolling region the whole
// screen again, as a program run meanwhile may have left it otherwise) to a
// frame of rows x cols blanks in the terminal's own colours with the cursor top-left; without a clear capability nothing is sent
// and nothing is known any more, so the next render sends every cell.
void TermRenderClear(const TermCaps& caps, TermShown& shown, int rows, int cols, TermSink& out);

// Sends a capability string without its padding.
void TermRenderCap(const char* cap, TermSink& out);
// The same for a capability of one or two numeric parameters.
void TermRenderParam(const char* cap, int first, int second, TermSink& out);
