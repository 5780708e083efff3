#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/memory/video.h"
#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_cp437.h"
#include "platform/terminal/term_signals.h"
#include "platform/terminal/term_wrap.h"

namespace {

// An update that would take more bytes than these written straight goes
// through curses.
constexpr int MostBytesWrittenStraight = 240;

// On a terminal taller than the PC screen and the blank row below it, the
// status line takes the next row (0-based here).
constexpr int StatusRow = ScreenHeight + 1;

}  // namespace

long long TermNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Unforced output comes without the cursor: a draw, or the end, takes the
// console's anew once the console has a screen.
void Terminal::CatchUpCursor() {
    if (consoleShown_ && FollowsCursor()) cursor_ = CursorNow();
}

// The row the end leaves the cursor on: the console's, or the terminal's
// last when the terminal is shorter.
int Terminal::EndRow() const {
    return cursor_.Y < LINES ? cursor_.Y : LINES;
}

// After curses has ended: its last move went to the bottom row. The user's
// cursor style comes last, after the normal cursor's own blink setting.
void Terminal::PutCursorWhereConsoleHasIt() {
    CatchUpCursor();
    if (const char* move = TermCapString("cup")) TermSend(tparm(move, EndRow() - 1, cursor_.X - 1));
    TermSend(TermCapString("cnorm"));
    TermSend(styleReset_);
}

// After curses has ended, on any end but Esc's: the cursor on the terminal's
// last row, column 1, the screen left as it was, so the shell's prompt starts
// there rather than inside a window's frame.
void Terminal::PutCursorBelowScreen() {
    if (const char* move = TermCapString("cup")) TermSend(tparm(move, LINES - 1, 0));
    TermSend(TermCapString("cnorm"));
    TermSend(styleReset_);
}

// A hidden cursor stays where the last cell left it; an end by a signal puts
// it where any end but Esc's does: on the terminal's last row.
void Terminal::PrepareCursorForSignals() {
    if (LINES == rawCursorRows_) return;
    rawCursorRows_ = LINES;
    const char* move = TermCapString("cup");
    TermPrepareRawCursor(move != nullptr ? tparm(move, LINES - 1, 0) : nullptr);
}

bool Terminal::StatusShown() const {
    return !tooSmall_ && LINES > StatusRow;
}

// The blank row below the PC screen and the status line, in the normal
// attribute, through curses; nothing on a terminal without room for them.
void Terminal::DrawStatus() {
    statusDirty_ = false;
    if (!StatusShown()) return;
    std::size_t length = std::strlen(status_);
    for (int col = 0; col < COLS; ++col) {
        PutGlyph(ScreenHeight, col, ' ', NormalAttr);
        auto ch = static_cast<std::size_t>(col) < length ? static_cast<std::uint8_t>(status_[col]) : ' ';
        PutGlyph(StatusRow, col, ch, NormalAttr);
    }
}

// Blanks the status line before a child program takes the terminal; it is
// drawn again with the whole screen afterwards.
void Terminal::EraseStatus() {
    if (!StatusShown()) return;
    BringCursesUpToDate();
    for (int col = 0; col < COLS; ++col) PutGlyph(StatusRow, col, ' ', NormalAttr);
    wnoutrefresh(stdscr);
    doupdate();
    writer_.Forget();
    statusDirty_ = true;
}

// The title, once curses and the writer have sent all they held.
void Terminal::SendTitle() {
    if (!titleDirty_) return;
    titleDirty_ = false;
    char text[sizeof title_ + 8];
    std::snprintf(text, sizeof text, "\x1b]2;%s\a", title_);
    TermSend(text);
}

// Takes the terminal's size again and clears it; shows the notice when it is
// too small, else (with redraw) the whole screen.
void Terminal::Resize(bool redraw) {
    TermResizePending = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    tooSmall_ = LINES < TermLeastRows || COLS < ScreenWidth;
    shownRows_ = LINES < ScreenHeight ? LINES : ScreenHeight;
    werase(stdscr);
    clearok(curscr, TRUE);  // the whole terminal is cleared and drawn again
    shownValid_ = false;
    cursorVisible_ = -1;
    if (tooSmall_) {
        ShowSizeNotice();
    } else if (redraw) {
        Draw(true);
    }
}

// The notice breaks between words, so each row holds whole words even on a
// very narrow terminal; what does not fit in its rows is left out.
void Terminal::ShowSizeNotice() {
    char text[128];
    int length = std::snprintf(text, sizeof text,
                               "dosfm needs a terminal of at least %dx%d (%dx%d shows the whole screen); this one is "
                               "%dx%d.",
                               ScreenWidth, TermLeastRows, ScreenWidth, ScreenHeight, COLS, LINES);
    if (length < 0) return;
    if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
    constexpr int MaxLines = sizeof text;  // one character a line at the narrowest
    TermTextLine lines[MaxLines];
    int count = TermWrapText(text, length, COLS, lines, LINES < MaxLines ? LINES : MaxLines);
    SettleForCurses();
    for (int row = 0; row < count; ++row) mvaddnstr(row, 0, text + lines[row].Start, lines[row].Length);
    ShowCursor(false);
    wnoutrefresh(stdscr);
    doupdate();
    writer_.Forget();
}

void Terminal::DrawCell(int index) {
    std::uint8_t ch = VideoMemory[index * 2];
    std::uint8_t attr = VideoMemory[index * 2 + 1];
    PutGlyph(index / ScreenWidth, index % ScreenWidth, ch, attr);
    shown_[index * 2] = ch;
    shown_[index * 2 + 1] = attr;
}

// One screen byte in an attribute into curses' window, 0-based.
void Terminal::PutGlyph(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    wchar_t glyph[2] = {utf8_ ? static_cast<wchar_t>(Cp437Glyph(ch)) : static_cast<wchar_t>(Cp437AsciiStandIn(ch)),
                        L'\0'};
    TermLook look = TermLookOf(attr, colourMode_);
    attr_t attrs = A_NORMAL;
    if (look.Bold) attrs |= A_BOLD;
    if (look.Reverse) attrs |= A_REVERSE;
    if (look.Underline) attrs |= A_UNDERLINE;
    int pair = 0;
    if (colourMode_ != TermColourMode::Mono) {
        pair = alloc_pair(look.Fg, look.Bg);
        if (pair < 0) pair = 0;
    }
    cchar_t cell;
    setcchar(&cell, glyph, attrs, 0, &pair);
    mvwadd_wchnstr(stdscr, row, col, &cell, 1);
}

void Terminal::ShowCursor(bool visible) {
    if (cursorVisible_ == (visible ? 1 : 0)) return;
    curs_set(visible ? 1 : 0);
    cursorVisible_ = visible ? 1 : 0;
}

// Sends what changed on the screen, and the cursor. Only the rows the
// terminal has room for are sent; a cursor on a row left out is hidden rather
// than shown on another row. A small update (a selection that moves, a typed
// character) is written straight; curses draws a large one, which it may do
// by scrolling or erasing, and the whole screen when the terminal shows
// nothing of it yet.
void Terminal::Draw(bool force) {
    if (!Active() || tooSmall_) return;
    long long now = TermNowMs();
    if (!force && now - lastSendMs_ < TermPresentIntervalMs) return;
    CatchUpCursor();
    const ConCursorState& cursor = cursor_;
    bool onShownRow = cursor.Y <= shownRows_;
    bool visible = cursor.Visible && onShownRow;
    bool moved = cursor.X != cursorX_ || cursor.Y != cursorY_;
    bool visibilityChanged = cursorVisible_ != (visible ? 1 : 0);
    bool changed = false;
    if (!shownValid_) {
        changed = DrawThroughCurses(visible, true);
    } else if ((statusDirty_ && StatusShown()) || StraightCost() > MostBytesWrittenStraight ||
               LastCellBlocksUpdate()) {
        changed = DrawThroughCurses(visible, false);
    } else {
        changed = SendChangedCells(visible);
    }
    cursorX_ = cursor.X;
    cursorY_ = cursor.Y;
    SendTitle();
    PrepareCursorForSignals();
    if (changed || moved || visibilityChanged) lastSendMs_ = now;
}

// About what an update written straight would send: each run of changed
// cells costs a step to it, each change of attribute a sequence, each cell its
// glyph. Curses, which may scroll or erase instead, is only worth its own
// overhead when this grows large (a listing moved by a row, a window).
int Terminal::StraightCost() const {
    constexpr int StepBytes = 5;
    constexpr int LookBytes = 8;
    int cost = 0;
    int previous = -2;
    int attr = -1;
    for (int i = 0; i < ScreenWidth * shownRows_; ++i) {
        if (shown_[i * 2] == VideoMemory[i * 2] && shown_[i * 2 + 1] == VideoMemory[i * 2 + 1]) continue;
        if (i != previous + 1) cost += StepBytes;
        if (VideoMemory[i * 2 + 1] != attr) cost += LookBytes;
        cost += VideoMemory[i * 2] < 0x80 ? 1 : 3;
        previous = i;
        attr = VideoMemory[i * 2 + 1];
    }
    return cost;
}

// A terminal that scrolls when its last cell is written cannot be given that
// cell straight; curses knows how to draw it.
bool Terminal::LastCellBlocksUpdate() const {
    if (!writer_.LastCellScrolls() || COLS != ScreenWidth || LINES != shownRows_) return false;
    int last = (ScreenWidth * shownRows_ - 1) * 2;
    return shown_[last] != VideoMemory[last] || shown_[last + 1] != VideoMemory[last + 1];
}

// The cells that changed (whole: every cell, on a cleared terminal) through
// curses, the cursor placed as the console has it.
bool Terminal::DrawThroughCurses(bool visible, bool whole) {
    if (whole) {
        SettleForCurses();
        clearok(curscr, TRUE);
    } else {
        BringCursesUpToDate();
    }
    bool changed = false;
    for (int i = 0; i < ScreenWidth * shownRows_; ++i) {
        if (!whole && shown_[i * 2] == VideoMemory[i * 2] && shown_[i * 2 + 1] == VideoMemory[i * 2 + 1]) continue;
        DrawCell(i);
        changed = true;
    }
    if (whole || statusDirty_) {
        changed = changed || statusDirty_;
        DrawStatus();
    }
    shownValid_ = true;
    if (!visible) ShowCursor(false);  // hidden before the drawing, shown after it
    bool onShownRow = cursor_.Y <= shownRows_;
    if (onShownRow) wmove(stdscr, cursor_.Y - 1, cursor_.X - 1);
    wnoutrefresh(stdscr);
    doupdate();
    writer_.TakeOverFromCurses(onShownRow ? cursor_.Y - 1 : -1, cursor_.X - 1);
    cursesBehind_ = false;
    if (visible) ShowCursor(true);
    return changed;
}

// Curses is about to send: the attributes as it believes them to be.
void Terminal::SettleForCurses() {
    writer_.Normal();
}

// After updates written straight, curses' picture of the terminal is behind:
// it is brought up to date by an update of curses' own whose output is thrown
// away (the window already holds every cell the terminal shows), after the
// attributes and the cursor have been put where curses will believe them.
void Terminal::BringCursesUpToDate() {
    SettleForCurses();
    if (!cursesBehind_) return;
    if (writer_.Row() < 0) writer_.MoveTo(0, 0);
    writer_.Flush();
    wmove(stdscr, writer_.Row(), writer_.Col());
    // No handler may write to the terminal while curses' output goes nowhere.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int terminalFd = dup(STDOUT_FILENO);
    if (terminalFd >= 0 && nullFd_ >= 0 && dup2(nullFd_, STDOUT_FILENO) >= 0) {
        wnoutrefresh(stdscr);
        doupdate();
        dup2(terminalFd, STDOUT_FILENO);
    } else {
        clearok(curscr, TRUE);  // no way to catch up: the next update draws everything
    }
    if (terminalFd >= 0) close(terminalFd);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    cursesBehind_ = false;
}

void Terminal::Present(bool force, const ConCursorState& cursor) {
    cursor_ = cursor;
    consoleShown_ = true;
    ActOnSignals();
    PumpInput(force);
    if (decoder_.Pending()) NoteInputChange();  // so a lone Esc's wait is looked at
    Draw(force);
}

void Terminal::Bell() {
    if (Active()) beep();
}
