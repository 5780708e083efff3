#pragma once
// Only the terminal's own files use this.
//
// The bytes of an update, written straight to the terminal rather than
// through curses, which after every update puts its attributes back to normal
// and moves the cursor to where the window's cursor is, also when that cursor
// is hidden. Here the cursor goes the shortest way the terminal description
// offers from wherever the last cell left it, an attribute is sent only where
// it differs from the cell sent before, and nothing is sent to tidy up.
//
// Curses still draws large updates, which it may do by scrolling or erasing,
// and the whole screen; the writer takes over from what it leaves. Before
// curses sends anything else, Normal puts the attributes back as curses
// believes them to be.

#include <cstddef>

#include "platform/terminal/term_colour.h"

class TermWriter {
public:
    // Reads the capabilities it uses; once the terminal description is set up.
    void Start();

    // Whether writing the terminal's last cell scrolls it (automatic margins
    // without the delayed wrap): that cell is then left to curses.
    bool LastCellScrolls() const { return lastCellScrolls_; }
    // Whether the cursor can be hidden; one that cannot is always put where
    // the console has it, as if it were shown.
    bool CanHideCursor() const { return civis_ != nullptr; }

    // Curses has drawn: attributes normal, the cursor at (row, col), or where
    // the writer cannot tell when row is negative.
    void TakeOverFromCurses(int row, int col);
    // Something else has written: nothing is known of the terminal's state.
    void Forget();

    // Bytes MoveTo would send, without sending them.
    std::size_t MoveCost(int row, int col) const;
    void MoveTo(int row, int col);
    // Where the cursor is; -1 when not known.
    int Row() const { return row_; }
    int Col() const { return col_; }
    void SetLook(const TermLook& look);
    bool LookIs(const TermLook& look) const;
    // One cell's glyph (its bytes in the terminal's encoding) at the cursor,
    // which then stands on the next column; a glyph that may not be one
    // column wide leaves the position unknown.
    void PutCell(const char* bytes, std::size_t length, bool oneColumn, int width);

    // Attributes back to normal, for curses' sake, and everything sent.
    void Normal();
    void Flush();

private:
    void Append(const char* bytes, std::size_t length);
    void AppendCap(const char* cap);
    // The shortest way to (row, col) from where the cursor is, into out.
    std::size_t Move(int row, int col, char* out, std::size_t size) const;

    // Capability strings (nullptr: the terminal has none).
    const char* cup_ = nullptr;
    const char* hpa_ = nullptr;
    const char* vpa_ = nullptr;
    const char* cuf_ = nullptr;
    const char* cub_ = nullptr;
    const char* cud_ = nullptr;
    const char* cuu_ = nullptr;
    const char* cr_ = nullptr;
    const char* sgr0_ = nullptr;
    const char* bold_ = nullptr;
    const char* rev_ = nullptr;
    const char* smul_ = nullptr;
    const char* setaf_ = nullptr;
    const char* setab_ = nullptr;
    const char* civis_ = nullptr;
    bool lastCellScrolls_ = false;

    // What the terminal has now; -1: not known.
    int row_ = -1;
    int col_ = -1;
    bool lookKnown_ = false;
    bool lookNormal_ = true;  // as curses believes the attributes to be
    TermLook look_{-1, -1, false, false, false};

    static constexpr std::size_t Capacity = 8192;
    char buffer_[Capacity]{};
    std::size_t used_ = 0;
};
