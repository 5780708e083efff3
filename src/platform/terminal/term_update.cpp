#include <curses.h>

#include <cwchar>

#include "platform/memory/video.h"
#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_cp437.h"

namespace {

// Unchanged cells between two changed ones on a row are written again rather
// than stepped over when that is no longer than the step, at most this many.
constexpr int MostCellsRewritten = 8;

// The UTF-8 bytes of a character; returns their count.
std::size_t Utf8(char32_t ch, char out[4]) {
    if (ch < 0x80) {
        out[0] = static_cast<char>(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = static_cast<char>(0xC0 | (ch >> 6));
        out[1] = static_cast<char>(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (ch >> 12));
        out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (ch >> 18));
    out[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (ch & 0x3F));
    return 4;
}

struct CellBytes {
    char Bytes[4];
    std::size_t Length;
    bool OneColumn;
};

// What the terminal is sent for a screen byte: its glyph in UTF-8, or its
// ASCII stand-in.
CellBytes BytesOf(std::uint8_t ch, bool utf8) {
    CellBytes cell{};
    if (!utf8) {
        cell.Bytes[0] = Cp437AsciiStandIn(ch);
        cell.Length = 1;
        cell.OneColumn = true;
        return cell;
    }
    char32_t glyph = Cp437Glyph(ch);
    cell.Length = Utf8(glyph, cell.Bytes);
    cell.OneColumn = glyph < 0x80 || wcwidth(static_cast<wchar_t>(glyph)) == 1;
    return cell;
}

}  // namespace

void Terminal::SendCell(int index) {
    std::uint8_t ch = VideoMemory[index * 2];
    std::uint8_t attr = VideoMemory[index * 2 + 1];
    writer_.SetLook(TermLookOf(attr, colourMode_));
    CellBytes cell = BytesOf(ch, utf8_);
    writer_.PutCell(cell.Bytes, cell.Length, cell.OneColumn, COLS);
    DrawCell(index);  // curses' window holds what the terminal shows
}

// The cells from the writer's column up to col on its row, when they all
// share the look in use and writing them costs no more than the step over.
bool Terminal::RewriteGapTo(int row, int col) {
    int from = writer_.Col();
    if (writer_.Row() != row || from < 0 || from >= col || col - from > MostCellsRewritten) return false;
    std::size_t bytes = 0;
    for (int c = from; c < col; ++c) {
        int index = row * ScreenWidth + c;
        if (!writer_.LookIs(TermLookOf(VideoMemory[index * 2 + 1], colourMode_))) return false;
        CellBytes cell = BytesOf(VideoMemory[index * 2], utf8_);
        if (!cell.OneColumn) return false;
        bytes += cell.Length;
    }
    if (bytes > writer_.MoveCost(row, col)) return false;
    for (int c = from; c < col; ++c) SendCell(row * ScreenWidth + c);
    return true;
}

// Only the cells that differ from what the terminal shows, then the cursor
// when it is shown; a hidden cursor stays where the last cell left it, unless
// the terminal cannot hide it.
bool Terminal::SendChangedCells(bool visible) {
    if (!visible) ShowCursor(false);  // hidden before the drawing, shown after it
    bool changed = false;
    for (int i = 0; i < ScreenWidth * shownRows_; ++i) {
        if (shown_[i * 2] == VideoMemory[i * 2] && shown_[i * 2 + 1] == VideoMemory[i * 2 + 1]) continue;
        int row = i / ScreenWidth;
        int col = i % ScreenWidth;
        if (!RewriteGapTo(row, col)) writer_.MoveTo(row, col);
        SendCell(i);
        changed = true;
    }
    bool placed = visible || (!writer_.CanHideCursor() && cursor_.Y <= shownRows_);
    if (placed) writer_.MoveTo(cursor_.Y - 1, cursor_.X - 1);
    writer_.Flush();
    cursesBehind_ = true;  // cells, or only the cursor, moved behind curses' back
    if (visible) ShowCursor(true);
    return changed;
}
