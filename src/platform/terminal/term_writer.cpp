#include "platform/terminal/term_writer.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/terminal/term_caps.h"

namespace {

// Colours not known (after an attribute reset, which may or may not reset
// them): the next look sends both.
constexpr int UnknownColour = -2;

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

// A parameterised capability with its padding worked out; 0 when there is none.
std::size_t Expand(const char* cap, int first, char* out, std::size_t size) {
    if (cap == nullptr) return 0;
    return TermExpand(tparm(cap, first), out, size);
}

std::size_t Expand(const char* cap, int first, int second, char* out, std::size_t size) {
    if (cap == nullptr) return 0;
    return TermExpand(tparm(cap, first, second), out, size);
}

}  // namespace

void TermWriter::Start() {
    cup_ = TermCapString("cup");
    hpa_ = TermCapString("hpa");
    vpa_ = TermCapString("vpa");
    cuf_ = TermCapString("cuf");
    cub_ = TermCapString("cub");
    cud_ = TermCapString("cud");
    cuu_ = TermCapString("cuu");
    cr_ = TermCapString("cr");
    sgr0_ = TermCapString("sgr0");
    bold_ = TermCapString("bold");
    rev_ = TermCapString("rev");
    smul_ = TermCapString("smul");
    setaf_ = TermCapString("setaf");
    setab_ = TermCapString("setab");
    civis_ = TermCapString("civis");
    lastCellScrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    Forget();
}

void TermWriter::TakeOverFromCurses(int row, int col) {
    row_ = row >= 0 ? row : -1;
    col_ = row >= 0 ? col : -1;
    look_ = TermLook{-1, -1, false, false, false};
    lookKnown_ = true;
    lookNormal_ = true;
}

void TermWriter::Forget() {
    row_ = col_ = -1;
    lookKnown_ = false;
    lookNormal_ = false;
}

// Candidates: the absolute move, and from a known position the column or row
// address, a relative step, or a carriage return with a step down or up. The
// shortest wins.
std::size_t TermWriter::Move(int row, int col, char* out, std::size_t size) const {
    if (row == row_ && col == col_) return 0;
    char best[64];
    std::size_t bestLength = Expand(cup_, row, col, best, sizeof best);
    if (bestLength == 0) bestLength = sizeof best + 1;  // no absolute move: any other does
    auto consider = [&](const char* bytes, std::size_t length) {
        if (length > 0 && length < bestLength) {
            std::memcpy(best, bytes, length);
            bestLength = length;
        }
    };
    char candidate[64];
    if (row_ >= 0 && row == row_) {
        consider(candidate, Expand(hpa_, col, candidate, sizeof candidate));
        if (col > col_) consider(candidate, Expand(cuf_, col - col_, candidate, sizeof candidate));
        if (col < col_) consider(candidate, Expand(cub_, col_ - col, candidate, sizeof candidate));
        if (col == 0) consider(candidate, TermExpand(cr_, candidate, sizeof candidate));
    } else if (row_ >= 0) {
        if (col == col_) {
            consider(candidate, Expand(vpa_, row, candidate, sizeof candidate));
            if (row > row_) consider(candidate, Expand(cud_, row - row_, candidate, sizeof candidate));
            if (row < row_) consider(candidate, Expand(cuu_, row_ - row, candidate, sizeof candidate));
        } else if (col == 0 && cr_ != nullptr) {
            std::size_t length = TermExpand(cr_, candidate, sizeof candidate);
            const char* step = row > row_ ? cud_ : cuu_;
            length += Expand(step, row > row_ ? row - row_ : row_ - row, candidate + length, sizeof candidate - length);
            if (step != nullptr) consider(candidate, length);
        }
    }
    if (bestLength > sizeof best || bestLength > size) return 0;
    std::memcpy(out, best, bestLength);
    return bestLength;
}

std::size_t TermWriter::MoveCost(int row, int col) const {
    char bytes[64];
    return Move(row, col, bytes, sizeof bytes);
}

void TermWriter::MoveTo(int row, int col) {
    char bytes[64];
    std::size_t length = Move(row, col, bytes, sizeof bytes);
    Append(bytes, length);
    row_ = row;
    col_ = col;
}

bool TermWriter::LookIs(const TermLook& look) const {
    return lookKnown_ && SameLook(look_, look);
}

// An attribute that has to go takes a reset of all of them; then whatever the
// new look adds, and its colours where they differ.
void TermWriter::SetLook(const TermLook& look) {
    if (LookIs(look)) return;
    bool reset = !lookKnown_ || (look_.Bold && !look.Bold) || (look_.Reverse && !look.Reverse) ||
                 (look_.Underline && !look.Underline);
    if (reset) {
        AppendCap(sgr0_);
        // Colours are not used at all on a monochrome display, so there the
        // reset leaves the terminal's own.
        int colours = look.Fg < 0 ? -1 : UnknownColour;
        look_ = TermLook{colours, colours, false, false, false};
    }
    if (look.Bold && !look_.Bold) AppendCap(bold_);
    if (look.Reverse && !look_.Reverse) AppendCap(rev_);
    if (look.Underline && !look_.Underline) AppendCap(smul_);
    char fg[64];
    char bg[64];
    std::size_t fgLength = look.Fg >= 0 && look.Fg != look_.Fg ? Expand(setaf_, look.Fg, fg, sizeof fg) : 0;
    std::size_t bgLength = look.Bg >= 0 && look.Bg != look_.Bg ? Expand(setab_, look.Bg, bg, sizeof bg) : 0;
    if (IsPlainSgr(fg, fgLength) && IsPlainSgr(bg, bgLength)) {
        // ESC [ 37 m and ESC [ 40 m are one ESC [ 37 ; 40 m.
        fg[fgLength - 1] = ';';
        Append(fg, fgLength);
        Append(bg + 2, bgLength - 2);
    } else {
        Append(fg, fgLength);
        Append(bg, bgLength);
    }
    look_ = look;
    lookKnown_ = true;
    lookNormal_ = look.Fg < 0 && look.Bg < 0 && !look.Bold && !look.Reverse && !look.Underline;
}

void TermWriter::PutCell(const char* bytes, std::size_t length, bool oneColumn, int width) {
    Append(bytes, length);
    if (row_ < 0) return;
    ++col_;
    // Past the last column the terminal may wrap at once or only at the next
    // character: no longer known.
    if (!oneColumn || col_ >= width) row_ = col_ = -1;
}

void TermWriter::Normal() {
    if (!lookNormal_) {
        AppendCap(TermCapString("op"));
        AppendCap(sgr0_);
        look_ = TermLook{-1, -1, false, false, false};
        lookKnown_ = true;
        lookNormal_ = true;
    }
    Flush();
}

void TermWriter::Append(const char* bytes, std::size_t length) {
    if (used_ + length > Capacity) Flush();
    if (length > Capacity) return;  // never: capability strings are short
    std::memcpy(buffer_ + used_, bytes, length);
    used_ += length;
}

void TermWriter::AppendCap(const char* cap) {
    char bytes[128];
    std::size_t length = TermExpand(cap, bytes, sizeof bytes);
    Append(bytes, length);
}

void TermWriter::Flush() {
    const char* at = buffer_;
    while (used_ > 0) {
        ssize_t n = write(STDOUT_FILENO, at, used_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the terminal is gone: the input side finds out
        at += n;
        used_ -= static_cast<std::size_t>(n);
    }
    used_ = 0;
}
