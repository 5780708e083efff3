#include "platform/terminal/term_render.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>

#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_scroll.h"

namespace {

// Unchanged cells between two changed ones on a row are written again rather
// than stepped over when that is no longer than the step, at most this many.
constexpr int MostCellsRewritten = 8;

// Colours not known (after an attribute reset, which may or may not reset
// them): the next look sends both.
constexpr int UnknownColour = -2;

constexpr TermLook DefaultLook{-1, -1, false, false, false};

bool SameLook(const TermLook& a, const TermLook& b) {
    return a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Reverse == b.Reverse && a.Underline == b.Underline;
}

// ESC [ digits and semicolons m: attributes that can share one sequence.
bool IsPlainSgr(const char* bytes, std::size_t length) {
    if (length < 4 || bytes[0] != '\x1b' || bytes[1] != '[' || bytes[length - 1] != 'm') return false;
    for (std::size_t i = 2; i + 1 < length; ++i) {
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return false;
    }
    return true;
}

struct Bytes {
    char Data[96];
    std::size_t Length = 0;
};

// A capability with its parameters, without padding; empty when the terminal
// lacks it.
Bytes Param(const char* cap, int first, int second = 0) {
    Bytes bytes;
    if (cap[0] != '\0') bytes.Length = TermParam(cap, first, second, bytes.Data, sizeof bytes.Data);
    return bytes;
}

Bytes Plain(const char* cap) {
    Bytes bytes;
    bytes.Length = TermStripPadding(cap, bytes.Data, sizeof bytes.Data);
    return bytes;
}

// The cells a dry drawing has dealt with, by their index in the frame.
using TakenCells = std::bitset<TermMaxRows * TermMaxCols>;

class Renderer {
public:
    // Draws next over shown, which it makes next.
    Renderer(const TermCaps& caps, TermShown& shown, const TermFrame& next, TermSink& out)
        : caps_(caps), state_(shown), was_(shown.Frame), into_(&shown.Frame), next_(next), out_(out) {}
    // A dry drawing over was, for its bytes alone: it follows the cursor and
    // attributes in state, and leaves was's cells as they are, only marking
    // in taken the cells it has dealt with.
    Renderer(const TermCaps& caps, TermShownState& state, const TermFrame& was, TakenCells& taken,
             const TermFrame& next, TermSink& out)
        : caps_(caps), state_(state), was_(was), taken_(&taken), next_(next), out_(out) {}

    // Draws next, the block scrolled first when there is one (Shift not 0;
    // never in a dry drawing).
    void Run(const TermScroll& scroll);

private:
    TermLook LookOf(const TermCell& cell) const { return TermCellLook(caps_, cell); }
    bool IsBlank(const TermCell& cell) const { return TermCellBlank(caps_, cell); }
    bool Erasable(const TermLook& look) const { return TermEraseGives(caps_, look); }
    bool Changed(int row, int col) const {
        if (!known_) return true;
        if (taken_ != nullptr && taken_->test(Index(row, col))) return false;
        return !(was_.At(row, col) == next_.At(row, col));
    }

    void Send(const Bytes& bytes) { out_.Put(bytes.Data, bytes.Length); }
    Bytes Step(int row, int col) const;
    void MoveTo(int row, int col);
    void SetLook(const TermLook& look);
    void PutGlyph(const TermCell& cell, int row, int col);
    void Take(int row, int col) {
        if (into_ != nullptr) into_->At(row, col) = next_.At(row, col);
        else taken_->set(Index(row, col));
    }
    std::size_t Index(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(next_.Cols) + static_cast<std::size_t>(col);
    }

    bool RewriteGapTo(int row, int col);
    int Repeat(int row, int col);
    void DrawRunInLook();
    bool EraseTail(int row, int col, int changedInTail);
    int EraseRun(int row, int col);
    void PutLastCell(int row, int col);
    void DrawRow(int row);
    void ScrollBlock(const TermScroll& scroll);

    const TermCaps& caps_;
    TermShownState& state_;
    const TermFrame& was_;
    TermFrame* into_ = nullptr;      // the cells drawn on; none in a dry drawing
    TakenCells* taken_ = nullptr;    // a dry drawing's cells dealt with
    const TermFrame& next_;
    TermSink& out_;
    bool known_ = false;
};

// Candidates: the absolute move, and from a known position the column or row
// address, a relative step (one step has a shorter form), or a carriage
// return with a step down or up. The shortest wins.
Bytes Renderer::Step(int row, int col) const {
    Bytes best = Param(caps_.Cup, row, col);
    int fromRow = state_.Row;
    int fromCol = state_.Col;
    if (fromRow < 0 || (row == fromRow && col == fromCol)) {
        if (row == fromRow && col == fromCol) best.Length = 0;
        return best;
    }
    auto consider = [&](const Bytes& candidate) {
        if (candidate.Length > 0 && (best.Length == 0 || candidate.Length < best.Length)) best = candidate;
    };
    auto relative = [&](const char* many, const char* one, int count) {
        consider(Param(many, count));
        if (count == 1) consider(Plain(one));
    };
    if (row == fromRow) {
        consider(Param(caps_.Hpa, col));
        if (col > fromCol) relative(caps_.Cuf, caps_.Cuf1, col - fromCol);
        if (col < fromCol) relative(caps_.Cub, caps_.Cub1, fromCol - col);
        if (col == 0) consider(Plain(caps_.Cr));
    } else if (col == fromCol) {
        consider(Param(caps_.Vpa, row));
        if (row > fromRow) relative(caps_.Cud, caps_.Cud1, row - fromRow);
        if (row < fromRow) relative(caps_.Cuu, caps_.Cuu1, fromRow - row);
    } else if (col == 0 && caps_.Cr[0] != '\0') {
        int count = row > fromRow ? row - fromRow : fromRow - row;
        Bytes vertical = Param(row > fromRow ? caps_.Cud : caps_.Cuu, count);
        Bytes one = Plain(row > fromRow ? caps_.Cud1 : caps_.Cuu1);
        if (count == 1 && one.Length > 0 && (vertical.Length == 0 || one.Length < vertical.Length)) vertical = one;
        Bytes cr = Plain(caps_.Cr);
        if (vertical.Length > 0 && cr.Length + vertical.Length <= sizeof cr.Data) {
            std::memcpy(cr.Data + cr.Length, vertical.Data, vertical.Length);
            cr.Length += vertical.Length;
            consider(cr);
        }
    }
    return best;
}

void Renderer::MoveTo(int row, int col) {
    Send(Step(row, col));
    state_.Row = row;
    state_.Col = col;
}

// An attribute that has to go takes a reset of all of them; then whatever the
// new look adds, and its colours where they differ.
void Renderer::SetLook(const TermLook& look) {
    TermLook& now = state_.Look;
    if (state_.LookKnown && SameLook(now, look)) return;
    bool reset = !state_.LookKnown || (now.Bold && !look.Bold) || (now.Reverse && !look.Reverse) ||
                 (now.Underline && !look.Underline);
    if (reset) {
        TermRenderCap(caps_.Sgr0, out_);
        // Colours are not used at all on a monochrome display, so there the
        // reset leaves the terminal's own.
        int colours = caps_.Colours == TermColourMode::Mono ? -1 : UnknownColour;
        now = TermLook{colours, colours, false, false, false};
    }
    if (look.Fg < 0 && now.Fg != -1) {
        TermRenderCap(caps_.Op, out_);  // back to the terminal's own colours
        now.Fg = now.Bg = -1;
    }
    if (look.Bold && !now.Bold) TermRenderCap(caps_.Bold, out_);
    if (look.Reverse && !now.Reverse) TermRenderCap(caps_.Rev, out_);
    if (look.Underline && !now.Underline) TermRenderCap(caps_.Smul, out_);
    Bytes fg = look.Fg >= 0 && look.Fg != now.Fg ? Param(caps_.Setaf, look.Fg) : Bytes{};
    Bytes bg = look.Bg >= 0 && look.Bg != now.Bg ? Param(caps_.Setab, look.Bg) : Bytes{};
    if (IsPlainSgr(fg.Data, fg.Length) && IsPlainSgr(bg.Data, bg.Length)) {
        // ESC [ 37 m and ESC [ 40 m are one ESC [ 37 ; 40 m.
        fg.Data[fg.Length - 1] = ';';
        out_.Put(fg.Data, fg.Length);
        out_.Put(bg.Data + 2, bg.Length - 2);
    } else {
        Send(fg);
        Send(bg);
    }
    now = look;
    state_.LookKnown = true;
}

// The glyph at the cursor, which then stands on the next column; past the
// last column, or after a glyph that may not be one column wide, where it is
// is no longer known.
void Renderer::PutGlyph(const TermCell& cell, int row, int col) {
    SetLook(LookOf(cell));
    out_.Put(caps_.Glyph[cell.Ch], caps_.GlyphLength[cell.Ch]);
    bool known = state_.Row == row && state_.Col == col && caps_.GlyphOneColumn[cell.Ch] && col + 1 < next_.ScreenCols;
    state_.Row = known ? row : -1;
    state_.Col = known ? col + 1 : -1;
}

// The cells from the cursor's column up to col on its row, when they all
// share the look in use and writing them costs no more than the step over.
bool Renderer::RewriteGapTo(int row, int col) {
    int from = state_.Col;
    if (state_.Row != row || from < 0 || from >= col || col - from > MostCellsRewritten || !state_.LookKnown) {
        return false;
    }
    std::size_t bytes = 0;
    for (int c = from; c < col; ++c) {
        const TermCell& cell = next_.At(row, c);
        if (!SameLook(LookOf(cell), state_.Look) || !caps_.GlyphOneColumn[cell.Ch]) return false;
        bytes += caps_.GlyphLength[cell.Ch];
    }
    if (bytes > Step(row, col).Length) return false;
    for (int c = from; c < col; ++c) {
        PutGlyph(next_.At(row, c), row, c);
        Take(row, c);
    }
    return true;
}

// The rest of the row blank in one look that an erase gives: erased at once,
// when that is shorter than writing what changed of it.
bool Renderer::EraseTail(int row, int col, int changedInTail) {
    if (caps_.El[0] == '\0' || next_.Cols != next_.ScreenCols) return false;
    TermLook look = LookOf(next_.At(row, col));
    if (!Erasable(look)) return false;
    if (static_cast<std::size_t>(changedInTail) <= std::strlen(caps_.El)) return false;
    if (!RewriteGapTo(row, col)) MoveTo(row, col);
    SetLook(look);
    TermRenderCap(caps_.El, out_);
    for (int c = col; c < next_.Cols; ++c) Take(row, c);
    return true;
}

// A run of blanks in one erasable look inside the row, from col: erased when
// the erase and the step past it are shorter than writing what changed of
// it. Returns the cells taken care of (0: none).
int Renderer::EraseRun(int row, int col) {
    if (caps_.Ech[0] == '\0') return 0;
    const TermCell& first = next_.At(row, col);
    TermLook look = LookOf(first);
    if (!Erasable(look)) return 0;
    int end = col;
    int changed = 0;
    while (end < next_.Cols && IsBlank(next_.At(row, end)) && SameLook(LookOf(next_.At(row, end)), look)) {
        if (Changed(row, end)) ++changed;
        ++end;
    }
    if (end >= next_.Cols) return 0;  // the tail is EraseTail's
    Bytes erase = Param(caps_.Ech, end - col);
    Bytes past = Param(caps_.Cuf, end - col);
    if (erase.Length == 0 || past.Length == 0 || erase.Length + past.Length >= static_cast<std::size_t>(changed)) {
        return 0;
    }
    if (!RewriteGapTo(row, col)) MoveTo(row, col);
    SetLook(look);
    Send(erase);
    for (int c = col; c < end; ++c) Take(row, c);
    return end - col;
}

// The terminal's last cell, where a written glyph wraps at once and scrolls
// the screen: written with the margins off, or written into the cell before
// it and pushed on by an inserted blank, the cell before written again. A
// terminal with neither keeps the cell as it was.
void Renderer::PutLastCell(int row, int col) {
    const TermCell& cell = next_.At(row, col);
    if (caps_.Rmam[0] != '\0' && caps_.Smam[0] != '\0') {
        if (!RewriteGapTo(row, col)) MoveTo(row, col);
        TermRenderCap(caps_.Rmam, out_);
        PutGlyph(cell, row, col);
        TermRenderCap(caps_.Smam, out_);
        state_.Row = state_.Col = -1;
    } else if (col > 0 && caps_.Ich[0] != '\0' && caps_.GlyphOneColumn[cell.Ch] &&
               caps_.GlyphOneColumn[next_.At(row, col - 1).Ch]) {
        MoveTo(row, col - 1);
        PutGlyph(cell, row, col - 1);
        MoveTo(row, col - 1);
        TermRenderParam(caps_.Ich, 1, 0, out_);
        PutGlyph(next_.At(row, col - 1), row, col - 1);
        Take(row, col - 1);
        state_.Row = state_.Col = -1;
    }
    Take(row, col);
}

// A run of one single-byte glyph in one look from col, written once and
// repeated when that is shorter. It ends before the last column, where a
// repeat would wrap. Returns the cells taken care of (0: none).
int Renderer::Repeat(int row, int col) {
    const TermCell& first = next_.At(row, col);
    if (caps_.Rep[0] == '\0' || caps_.GlyphLength[first.Ch] != 1 || !caps_.GlyphOneColumn[first.Ch]) return 0;
    int end = col + 1;
    while (end < next_.Cols && end < next_.ScreenCols - 1 && next_.At(row, end) == first) ++end;
    int count = end - col;
    if (count < 3) return 0;
    Bytes repeat = Param(caps_.Rep, static_cast<unsigned char>(caps_.Glyph[first.Ch][0]), count);
    if (repeat.Length == 0 || repeat.Length >= static_cast<std::size_t>(count)) return 0;
    if (!RewriteGapTo(row, col)) MoveTo(row, col);
    SetLook(LookOf(first));
    Send(repeat);
    for (int c = col; c < end; ++c) Take(row, c);
    state_.Col = state_.Row == row ? end : -1;
    if (end >= next_.ScreenCols) state_.Row = state_.Col = -1;
    return count;
}

// When the first changed cell is in other attributes than those in use, a run
// of changed cells in these attributes elsewhere goes first, so that an
// update of two runs (a highlight moved) changes attributes once, not twice.
void Renderer::DrawRunInLook() {
    if (!known_ || !state_.LookKnown) return;
    int cells = next_.Rows * next_.Cols;
    int first = 0;
    while (first < cells && !Changed(first / next_.Cols, first % next_.Cols)) ++first;
    if (first == cells || SameLook(LookOf(next_.Cells[first]), state_.Look)) return;
    for (int i = first + 1; i < cells; ++i) {
        int row = i / next_.Cols;
        int col = i % next_.Cols;
        if (!Changed(row, col) || !SameLook(LookOf(next_.Cells[i]), state_.Look)) continue;
        int end = col;
        while (end < next_.Cols && Changed(row, end) && SameLook(LookOf(next_.At(row, end)), state_.Look) &&
               caps_.GlyphOneColumn[next_.At(row, end).Ch]) {
            ++end;
        }
        // The terminal's last cell and the last column stay with the row.
        if (end >= next_.ScreenCols - 1) end = next_.ScreenCols - 2;
        if (end <= col) return;
        if (!RewriteGapTo(row, col)) MoveTo(row, col);
        for (int c = col; c < end; ++c) {
            int repeated = Repeat(row, c);
            if (repeated > 0) {
                c += repeated - 1;
                continue;
            }
            PutGlyph(next_.At(row, c), row, c);
            Take(row, c);
        }
        return;
    }
}

void Renderer::DrawRow(int row) {
    // Where the row's blank tail in one look starts, and how many of its
    // cells changed.
    int tail = next_.Cols;
    while (tail > 0 && IsBlank(next_.At(row, tail - 1)) &&
           SameLook(LookOf(next_.At(row, tail - 1)), LookOf(next_.At(row, next_.Cols - 1)))) {
        --tail;
    }
    int changedInTail = 0;
    for (int col = tail; col < next_.Cols; ++col) changedInTail += Changed(row, col) ? 1 : 0;
    bool lastRow = row == next_.ScreenRows - 1;
    for (int col = 0; col < next_.Cols; ++col) {
        if (!Changed(row, col)) continue;
        if (col >= tail && EraseTail(row, col, changedInTail)) return;
        int repeated = Repeat(row, col);
        if (repeated > 0) {
            if (col >= tail) changedInTail -= repeated;
            col += repeated - 1;
            continue;
        }
        if (IsBlank(next_.At(row, col))) {
            int erased = EraseRun(row, col);
            if (erased > 0) {
                col += erased - 1;
                continue;
            }
        }
        if (col >= tail) --changedInTail;
        if (lastRow && col == next_.ScreenCols - 1 && caps_.LastCellScrolls) {
            PutLastCell(row, col);
            continue;
        }
        if (!RewriteGapTo(row, col)) MoveTo(row, col);
        PutGlyph(next_.At(row, col), row, col);
        Take(row, col);
    }
}

// The block scrolled by the terminal, the rows it brings in blank in the
// fill's look, which is set first (an erase on some terminals fills in the
// current background); shown then holds the rows where they went.
void Renderer::ScrollBlock(const TermScroll& scroll) {
    TermScrollBytes bytes = TermScrollSequence(caps_, scroll, next_.ScreenRows);
    if (bytes.Length == 0) return;
    SetLook(LookOf(scroll.Fill));
    out_.Put(bytes.Data, bytes.Length);
    state_.Row = state_.Col = -1;  // after a region is set, the cursor is anywhere
    TermFrame& frame = *into_;
    int cols = frame.Cols;
    int count = scroll.Shift > 0 ? scroll.Shift : -scroll.Shift;
    int kept = scroll.Bottom - scroll.Top + 1 - count;
    TermCell* top = &frame.At(scroll.Top, 0);
    TermCell* fresh = top;
    if (scroll.Shift > 0) {
        std::copy(top + count * cols, top + (count + kept) * cols, top);
        fresh = top + kept * cols;
    } else {
        std::copy_backward(top, top + kept * cols, top + (count + kept) * cols);
    }
    std::fill(fresh, fresh + count * cols, scroll.Fill);
}

void Renderer::Run(const TermScroll& scroll) {
    known_ = state_.Known && was_.Rows == next_.Rows && was_.Cols == next_.Cols;
    if (into_ != nullptr) {
        into_->Rows = next_.Rows;
        into_->Cols = next_.Cols;
        into_->ScreenRows = next_.ScreenRows;
        into_->ScreenCols = next_.ScreenCols;
    }
    bool onFrame = next_.CursorRow >= 0 && next_.CursorRow < next_.Rows && next_.CursorCol >= 0 &&
                   next_.CursorCol < next_.Cols;
    bool visible = next_.CursorVisible && onFrame;
    bool canHide = caps_.Civis[0] != '\0';
    if (!visible && state_.CursorVisible != 0 && canHide) {
        TermRenderCap(caps_.Civis, out_);  // hidden before the drawing
        state_.CursorVisible = 0;
    }
    if (known_ && scroll.Shift != 0 && into_ != nullptr) ScrollBlock(scroll);
    DrawRunInLook();
    for (int row = 0; row < next_.Rows; ++row) DrawRow(row);
    state_.Known = true;
    if (into_ != nullptr) {
        into_->CursorRow = next_.CursorRow;
        into_->CursorCol = next_.CursorCol;
        into_->CursorVisible = next_.CursorVisible;
    }
    // A cursor that cannot be hidden is put where it belongs, as if shown.
    if (visible || (!canHide && onFrame)) MoveTo(next_.CursorRow, next_.CursorCol);
    if (visible && state_.CursorVisible != 1) {
        TermRenderCap(caps_.Cnorm, out_);  // shown after it
        state_.CursorVisible = 1;
    }
}

// Keeps the bytes of a drawing that may not be sent.
struct Kept final : TermSink {
    std::string Bytes;
    void Put(const char* bytes, std::size_t length) override { Bytes.append(bytes, length); }
};

}  // namespace

TermLook TermCellLook(const TermCaps& caps, const TermCell& cell) {
    return cell.Painted ? TermLookOf(cell.Attr, caps.Colours) : DefaultLook;
}

bool TermCellBlank(const TermCaps& caps, const TermCell& cell) {
    return caps.GlyphLength[cell.Ch] == 1 && caps.Glyph[cell.Ch][0] == ' ';
}

bool TermEraseGives(const TermCaps& caps, const TermLook& look) {
    if (look.Bold || look.Reverse || look.Underline) return false;
    return (look.Fg < 0 && look.Bg < 0) || caps.BackColourErase;
}

void TermRender(const TermCaps& caps, TermShown& shown, const TermFrame& next, TermSink& out) {
    TermScroll scroll = TermFindScroll(caps, shown, next);
    if (scroll.Shift == 0) {
        Renderer(caps, shown, next, out).Run(scroll);
        return;
    }
    // Drawn both ways and the shorter one sent. Without the scroll first, as
    // a dry drawing over the cells as they are, which it leaves for the
    // drawing with the scroll; both leave the cells next, so of the dry one
    // only its cursor and attributes are kept, when it wins.
    TermShownState plainState = shown;
    TakenCells taken;
    Kept plain;
    Renderer(caps, plainState, shown.Frame, taken, next, plain).Run(TermScroll{});
    Kept viaScroll;
    Renderer(caps, shown, next, viaScroll).Run(scroll);
    bool scrollPays = viaScroll.Bytes.size() < plain.Bytes.size();
    if (!scrollPays) static_cast<TermShownState&>(shown) = plainState;
    const std::string& sent = scrollPays ? viaScroll.Bytes : plain.Bytes;
    out.Put(sent.data(), sent.size());
}

void TermRenderClear(const TermCaps& caps, TermShown& shown, int rows, int cols, TermSink& out) {
    shown.Known = false;
    shown.Row = shown.Col = -1;
    if (caps.Clear[0] == '\0') return;
    // Cleared in the terminal's own colours, which a terminal that erases
    // in the current background needs set first.
    TermRenderCap(caps.Sgr0, out);
    if (caps.Colours != TermColourMode::Mono) TermRenderCap(caps.Op, out);
    TermRenderParam(caps.Csr, 0, rows - 1, out);
    TermRenderCap(caps.Clear, out);
    shown.LookKnown = true;
    shown.Look = DefaultLook;
    TermFrame& frame = shown.Frame;
    frame.Rows = rows < TermMaxRows ? rows : TermMaxRows;
    frame.Cols = cols < TermMaxCols ? cols : TermMaxCols;
    for (int i = 0; i < frame.Rows * frame.Cols; ++i) frame.Cells[i] = TermCell{};
    shown.Known = true;
    shown.Row = shown.Col = 0;
}

void TermRenderCap(const char* cap, TermSink& out) {
    Bytes bytes = Plain(cap);
    out.Put(bytes.Data, bytes.Length);
}

void TermRenderParam(const char* cap, int first, int second, TermSink& out) {
    Bytes bytes = Param(cap, first, second);
    out.Put(bytes.Data, bytes.Length);
}
