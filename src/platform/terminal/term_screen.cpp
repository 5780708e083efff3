#include "platform/terminal/term_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_raw_restore.h"
#include "platform/terminal/term_wrap.h"

namespace {

// On a terminal taller than the PC screen and the blank row below it, the
// status line takes the next row (0-based here).
constexpr int StatusRow = ScreenHeight + 1;

}  // namespace

void TermOutput::Put(const char* bytes, std::size_t length) {
    if (used_ + length > Capacity) Flush();
    if (length > Capacity) {
        TermSendBytes(bytes, length);
        return;
    }
    std::memcpy(buffer_ + used_, bytes, length);
    used_ += length;
}

void TermOutput::Flush() {
    TermSendBytes(buffer_, used_);
    used_ = 0;
}

void TermScreen::Start(bool utf8, const char* noColor) {
    caps_ = TermReadCaps(utf8, noColor);
}

bool TermScreen::StatusShown() const {
    return !tooSmall_ && rows_ > StatusRow;
}

// The PC cells that fit, then (where there is room) the blank row and the
// status line. Everything outside the PC screen, the status line included,
// is in the terminal's own colours, so that it looks like the rest of the
// user's terminal whatever its background. The cursor is hidden on a row
// left out.
void TermScreen::Compose(const ConFrame& frame, bool eraseStatus) {
    next_.ScreenRows = rows_;
    next_.ScreenCols = cols_;
    next_.Rows = std::min(rows_, TermMaxRows);
    next_.Cols = std::min(cols_, TermMaxCols);
    int pcRows = std::min(next_.Rows, ScreenHeight);
    int pcCols = std::min(next_.Cols, ScreenWidth);
    for (int row = 0; row < next_.Rows; ++row) {
        TermCell* cells = &next_.At(row, 0);
        int col = 0;
        if (row < pcRows) {
            const std::uint8_t* pc = frame.Cells + row * ScreenWidth * 2;
            for (; col < pcCols; ++col) cells[col] = TermCell{pc[col * 2], pc[col * 2 + 1], true};
        }
        for (; col < next_.Cols; ++col) cells[col] = TermCell{};
    }
    if (StatusShown()) {
        std::size_t length = eraseStatus ? 0 : std::strlen(status_);
        for (int col = 0; col < next_.Cols; ++col) {
            std::uint8_t ch = static_cast<std::size_t>(col) < length ? static_cast<std::uint8_t>(status_[col]) : ' ';
            next_.At(StatusRow, col) = TermCell{ch, 0, false};
        }
    }
    next_.CursorRow = frame.Cursor.Y - 1;
    next_.CursorCol = frame.Cursor.X - 1;
    next_.CursorVisible = frame.Cursor.Visible && frame.Cursor.Y <= pcRows;
    statusDirty_ = eraseStatus;
}

void TermScreen::Draw(const ConFrame& frame, bool force, long long nowMs) {
    if (tooSmall_) return;
    if (!force && nowMs - lastSendMs_ < TermPresentIntervalMs) return;
    Compose(frame, false);
    TermRender(caps_, shown_, next_, out_);
    SendTitle();
    out_.Flush();
    PrepareCursorForSignals();
    lastSendMs_ = nowMs;
}

void TermScreen::DrawLast(const ConFrame& frame) {
    if (tooSmall_) {
        tooSmall_ = false;
        TermRenderClear(caps_, shown_, rows_, cols_, out_);
    }
    Compose(frame, false);
    TermRender(caps_, shown_, next_, out_);
    out_.Flush();
}

void TermScreen::EraseStatus(const ConFrame& frame) {
    if (!StatusShown()) return;
    Compose(frame, true);
    TermRender(caps_, shown_, next_, out_);
    out_.Flush();
}

void TermScreen::Bell() {
    out_.Flush();
    const char* bell = TermCapString("bel");
    TermSend(bell != nullptr ? bell : TermCapString("flash"));
}

void TermScreen::SetWhere(std::string_view title, std::string_view status) {
    auto keep = [](std::string_view text, char* out, std::size_t size) {
        std::size_t length = text.size() < size ? text.size() : size - 1;
        bool same = std::strlen(out) == length && text.compare(0, length, out) == 0;
        text.copy(out, length);
        out[length] = '\0';
        return !same;
    };
    if (keep(title, title_, sizeof title_) && titleAllowed_) titleDirty_ = true;
    if (keep(status, status_, sizeof status_)) statusDirty_ = true;
}

// The title, once the screen's bytes are out.
void TermScreen::SendTitle() {
    if (!titleDirty_) return;
    titleDirty_ = false;
    char text[sizeof title_ + 8];
    int length = std::snprintf(text, sizeof text, "\x1b]2;%s\a", title_);
    if (length > 0) out_.Put(text, static_cast<std::size_t>(length));
}

void TermScreen::Resize(const ConFrame* frame) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        cols_ = size.ws_col;
    }
    tooSmall_ = rows_ < TermLeastRows || cols_ < ScreenWidth;
    TermRenderClear(caps_, shown_, rows_, cols_, out_);
    shown_.CursorVisible = -1;
    if (tooSmall_) {
        ShowSizeNotice();
    } else if (frame != nullptr) {
        Draw(*frame, true, lastSendMs_);
    } else {
        out_.Flush();
    }
}

// The notice breaks between words, so each row holds whole words even on a
// very narrow terminal; what does not fit in its rows is left out. It is
// written in the terminal's own colours, the cursor hidden.
void TermScreen::ShowSizeNotice() {
    char text[128];
    int length = std::snprintf(text, sizeof text,
                               "dosfm needs a terminal of at least %dx%d (%dx%d shows the whole screen); this one is "
                               "%dx%d.",
                               ScreenWidth, TermLeastRows, ScreenWidth, ScreenHeight, cols_, rows_);
    if (length < 0) return;
    if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
    constexpr int MaxLines = sizeof text;  // one character a line at the narrowest
    TermTextLine lines[MaxLines];
    next_.ScreenRows = rows_;
    next_.ScreenCols = cols_;
    next_.Rows = rows_ < TermMaxRows ? rows_ : TermMaxRows;
    next_.Cols = cols_ < TermMaxCols ? cols_ : TermMaxCols;
    int count = TermWrapText(text, length, next_.Cols, lines, next_.Rows < MaxLines ? next_.Rows : MaxLines);
    for (int i = 0; i < next_.Rows * next_.Cols; ++i) next_.Cells[i] = TermCell{};
    for (int row = 0; row < count; ++row) {
        for (int i = 0; i < lines[row].Length; ++i) {
            next_.At(row, i).Ch = static_cast<std::uint8_t>(text[lines[row].Start + i]);
        }
    }
    next_.CursorRow = next_.CursorCol = 0;
    next_.CursorVisible = false;
    TermRender(caps_, shown_, next_, out_);
    out_.Flush();
}

void TermScreen::HandBack(const ConFrame& frame, bool below, const char* after) {
    TermRenderCap(caps_.Sgr0, out_);
    if (caps_.Colours != TermColourMode::Mono) TermRenderCap(caps_.Op, out_);
    int row = rows_ - 1;
    int col = 0;
    if (!below) {
        row = frame.Cursor.Y < rows_ ? frame.Cursor.Y - 1 : rows_ - 1;
        col = frame.Cursor.X - 1;
    }
    TermRenderParam(caps_.Cup, row, col, out_);
    TermRenderCap(caps_.Cnorm, out_);
    TermRenderCap(after, out_);
    out_.Flush();
    shown_.Known = false;
    shown_.LookKnown = false;
    shown_.Row = shown_.Col = -1;
    shown_.CursorVisible = 1;
}

// A hidden cursor stays where the last cell left it; an end by a signal puts
// it where any end but Esc's does: on the terminal's last row.
void TermScreen::PrepareCursorForSignals() {
    if (rows_ == signalCursorRows_) return;
    signalCursorRows_ = rows_;
    char move[32];
    std::size_t length = TermParam(caps_.Cup, rows_ - 1, 0, move, sizeof move - 1);
    move[length] = '\0';
    TermPrepareRawCursor(length > 0 ? move : nullptr);
}
