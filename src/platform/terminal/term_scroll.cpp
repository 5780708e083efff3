#include "platform/terminal/term_scroll.h"

#include <cstdint>
#include <cstring>

#include "platform/terminal/term_caps.h"

namespace {

// What a changed row costs beyond its cells, in the estimate: the step to it.
constexpr int StepCost = 6;

// A cell as the renderer compares it: the attribute counts only when painted.
std::uint32_t CellKey(const TermCell& cell) {
    return cell.Painted ? 0x10000u | (static_cast<std::uint32_t>(cell.Attr) << 8) | cell.Ch : cell.Ch;
}

std::uint64_t RowHash(const TermFrame& frame, int row) {
    std::uint64_t hash = 14695981039346656037ull;
    for (int col = 0; col < frame.Cols; ++col) {
        hash = (hash ^ CellKey(frame.At(row, col))) * 1099511628211ull;
    }
    return hash;
}

bool RowsEqual(const TermFrame& a, int rowA, const TermFrame& b, int rowB) {
    for (int col = 0; col < a.Cols; ++col) {
        if (!(a.At(rowA, col) == b.At(rowB, col))) return false;
    }
    return true;
}

// The estimated bytes that turn row wasRow of was into row row of next: one
// a cell that differs, and the step there.
int RowCost(const TermFrame& next, int row, const TermFrame& was, int wasRow) {
    int cells = 0;
    for (int col = 0; col < next.Cols; ++col) cells += next.At(row, col) == was.At(wasRow, col) ? 0 : 1;
    return cells > 0 ? cells + StepCost : 0;
}

// The same for a row that the scroll brought in, all fill.
int FreshCost(const TermFrame& next, int row, const TermCell& fill) {
    int cells = 0;
    for (int col = 0; col < next.Cols; ++col) cells += next.At(row, col) == fill ? 0 : 1;
    return cells > 0 ? cells + StepCost : 0;
}

// A row all of one cell is cheap to draw anyway (an erase): a match of such
// rows alone is no reason to scroll.
bool OneCellRow(const TermFrame& frame, int row) {
    for (int col = 1; col < frame.Cols; ++col) {
        if (!(frame.At(row, col) == frame.At(row, 0))) return false;
    }
    return true;
}

// The blank that rows brought in by a scroll show: one in the terminal's own
// colours, or where an erase gives the current background and the frame is
// as wide as the terminal (so no cell beyond it takes colours), the blank at
// the end of most of next's rows.
TermCell ChooseFill(const TermCaps& caps, const TermFrame& next) {
    TermCell best{};
    int bestCount = 0;
    for (int row = 0; row < next.Rows; ++row) {
        const TermCell& cell = next.At(row, next.Cols - 1);
        TermLook look = TermCellLook(caps, cell);
        bool ownColours = look.Fg < 0 && look.Bg < 0;
        if (!TermCellBlank(caps, cell) || !TermEraseGives(caps, look) ||
            (!ownColours && next.Cols != next.ScreenCols)) {
            continue;
        }
        int count = 0;
        for (int other = 0; other < next.Rows; ++other) count += next.At(other, next.Cols - 1) == cell ? 1 : 0;
        if (count > bestCount) {
            best = cell;
            bestCount = count;
        }
    }
    return best;
}

// Bytes appended to a buffer; a piece that does not fit makes it unusable.
struct Piece {
    char* Data;
    std::size_t Size;
    std::size_t Length = 0;
    bool Full = false;

    void Add(const char* bytes, std::size_t length) {
        if (Full || length > Size - Length) {
            Full = true;
            return;
        }
        std::memcpy(Data + Length, bytes, length);
        Length += length;
    }
    void Cap(const char* cap) {
        char bytes[64];
        std::size_t length = TermStripPadding(cap, bytes, sizeof bytes);
        Add(bytes, length);
    }
    void Param(const char* cap, int first, int second) {
        char bytes[64];
        std::size_t length = TermParam(cap, first, second, bytes, sizeof bytes);
        Add(bytes, length);
    }
};

// The move to row's first column, then count times one capability or its
// parametric form once, whichever is shorter; empty when the terminal has
// neither. In one step, the repeated form is left out.
struct Way {
    char Data[160];
    std::size_t Length = 0;
};

Way LinesAt(const TermCaps& caps, int row, const char* one, const char* many, int count, bool oneStep) {
    Way way;
    if (oneStep && count > 1) one = "";
    if (one[0] == '\0' && many[0] == '\0') return way;
    Piece piece{way.Data, sizeof way.Data};
    piece.Param(caps.Cup, row, 0);
    std::size_t afterMove = piece.Length;
    for (int i = 0; one[0] != '\0' && i < count; ++i) piece.Cap(one);
    if (many[0] != '\0') {
        char bytes[64];
        std::size_t length = TermParam(many, count, 0, bytes, sizeof bytes);
        if (one[0] == '\0' || piece.Full || length < piece.Length - afterMove) {
            piece.Length = afterMove;
            piece.Full = false;
            piece.Add(bytes, length);
        }
    }
    way.Length = piece.Full ? 0 : piece.Length;
    return way;
}

}  // namespace

TermScrollBytes TermScrollSequence(const TermCaps& caps, const TermScroll& scroll, int screenRows) {
    TermScrollBytes none;
    if (scroll.Shift == 0 || scroll.Top < 0 || scroll.Bottom >= screenRows ||
        scroll.Bottom - scroll.Top < (scroll.Shift > 0 ? scroll.Shift : -scroll.Shift)) {
        return none;
    }
    bool region = caps.Csr[0] != '\0';
    bool wholeScreen = scroll.Top == 0 && scroll.Bottom == screenRows - 1;
    // Without a region, lines deleted or inserted move every row below.
    if (!region && scroll.Bottom != screenRows - 1) return none;
    int count = scroll.Shift > 0 ? scroll.Shift : -scroll.Shift;
    // An index scrolls only at the region's edge: the screen's, when there is
    // no region to set.
    bool edgeScrolls = region || wholeScreen;
    static constexpr char None[] = "";
    Way best;
    auto consider = [&](const Way& way) {
        if (way.Length > 0 && (best.Length == 0 || way.Length < best.Length)) best = way;
    };
    if (scroll.Shift > 0) {
        if (edgeScrolls) consider(LinesAt(caps, scroll.Bottom, caps.Ind, None, count, scroll.OneStep));
        consider(LinesAt(caps, scroll.Top, caps.Dl1, caps.Dl, count, scroll.OneStep));
    } else {
        if (edgeScrolls) consider(LinesAt(caps, scroll.Top, caps.Ri, None, count, scroll.OneStep));
        consider(LinesAt(caps, scroll.Top, caps.Il1, caps.Il, count, scroll.OneStep));
    }
    if (best.Length == 0) return none;
    TermScrollBytes bytes;
    Piece piece{bytes.Data, sizeof bytes.Data};
    if (region) piece.Param(caps.Csr, scroll.Top, scroll.Bottom);
    piece.Add(best.Data, best.Length);
    if (region) piece.Param(caps.Csr, 0, screenRows - 1);
    bytes.Length = piece.Full ? 0 : piece.Length;
    return bytes;
}

TermScroll TermFindScroll(const TermCaps& caps, const TermShown& shown, const TermFrame& next) {
    TermScroll none;
    const TermFrame& was = shown.Frame;
    int rows = next.Rows;
    if (!shown.Known || was.Rows != rows || was.Cols != next.Cols || was.ScreenRows != next.ScreenRows || rows < 2 ||
        next.Cols < 1 || caps.Cup[0] == '\0') {
        return none;
    }
    std::uint64_t nextHash[TermMaxRows];
    std::uint64_t wasHash[TermMaxRows];
    bool steady[TermMaxRows];
    bool oneCell[TermMaxRows];
    int base[TermMaxRows];
    int baseTotal = 0;
    for (int row = 0; row < rows; ++row) {
        nextHash[row] = RowHash(next, row);
        wasHash[row] = RowHash(was, row);
        steady[row] = nextHash[row] == wasHash[row] && RowsEqual(next, row, was, row);
        oneCell[row] = OneCellRow(next, row);
        base[row] = steady[row] ? 0 : RowCost(next, row, was, row);
        baseTotal += base[row];
    }
    if (baseTotal == 0) return none;

    TermScroll best;
    best.Fill = ChooseFill(caps, next);
    int fresh[TermMaxRows];
    for (int row = 0; row < rows; ++row) fresh[row] = FreshCost(next, row, best.Fill);
    int bestCost = baseTotal;
    for (int shift = -(rows - 1); shift <= rows - 1; ++shift) {
        if (shift == 0) continue;
        // Worth a look only when a changed row of more than one kind of cell
        // is a row of shown moved by shift.
        bool gains = false;
        for (int row = 0; row < rows && !gains; ++row) {
            int from = row + shift;
            gains = from >= 0 && from < rows && !steady[row] && !oneCell[row] && nextHash[row] == wasHash[from] &&
                    RowsEqual(next, row, was, from);
        }
        if (!gains) continue;
        int count = shift > 0 ? shift : -shift;
        // The scroll's own bytes, as for the whole frame: the same but for
        // the rows' digits wherever the block lies. Rows that stay the same
        // in the block keep showing the same only when the block moves in one
        // step, not one row after another.
        bool region = caps.Csr[0] != '\0';
        int scrollCost[2];
        for (int oneStep = 0; oneStep < 2; ++oneStep) {
            TermScroll whole{0, rows - 1, shift, best.Fill, oneStep == 1};
            std::size_t length = TermScrollSequence(caps, whole, region ? rows : next.ScreenRows).Length;
            scrollCost[oneStep] = length > 0 ? static_cast<int>(length) + StepCost : -1;
        }
        if (scrollCost[0] < 0) continue;
        // Prefix sums over rows: in place, moved by shift, brought in; and
        // the rows that stay the same but would show something else for a
        // moment, moved or brought in, which no block may hold.
        int inPlace[TermMaxRows + 1] = {0};
        int moved[TermMaxRows + 1] = {0};
        int brought[TermMaxRows + 1] = {0};
        int movedFlickers[TermMaxRows + 1] = {0};
        int broughtFlickers[TermMaxRows + 1] = {0};
        int steadyRows[TermMaxRows + 1] = {0};
        for (int row = 0; row < rows; ++row) {
            int from = row + shift;
            int movedCost = from >= 0 && from < rows ? RowCost(next, row, was, from) : 0;
            inPlace[row + 1] = inPlace[row] + base[row];
            moved[row + 1] = moved[row] + movedCost;
            brought[row + 1] = brought[row] + fresh[row];
            movedFlickers[row + 1] = movedFlickers[row] + (steady[row] && movedCost > 0 ? 1 : 0);
            broughtFlickers[row + 1] = broughtFlickers[row] + (steady[row] && fresh[row] > 0 ? 1 : 0);
            steadyRows[row + 1] = steadyRows[row] + (steady[row] ? 1 : 0);
        }
        auto sum = [](const int* prefix, int first, int last) { return prefix[last + 1] - prefix[first]; };
        for (int top = 0; top + count < rows; ++top) {
            for (int bottom = top + count; bottom < rows; ++bottom) {
                if (!region && bottom != next.ScreenRows - 1) continue;
                int firstMoved = shift > 0 ? top : top + count;
                int lastMoved = shift > 0 ? bottom - count : bottom;
                int firstBrought = shift > 0 ? bottom - count + 1 : top;
                int lastBrought = firstBrought + count - 1;
                if (sum(movedFlickers, firstMoved, lastMoved) + sum(broughtFlickers, firstBrought, lastBrought) > 0) {
                    continue;
                }
                bool oneStep = sum(steadyRows, top, bottom) > 0;
                int ownCost = scrollCost[oneStep ? 1 : 0];
                if (ownCost < 0) continue;
                int cost = ownCost + baseTotal - sum(inPlace, top, bottom) + sum(moved, firstMoved, lastMoved) +
                           sum(brought, firstBrought, lastBrought);
                if (cost < bestCost) {
                    bestCost = cost;
                    best.Top = top;
                    best.Bottom = bottom;
                    best.Shift = shift;
                    best.OneStep = oneStep;
                }
            }
        }
    }
    return best;
}
