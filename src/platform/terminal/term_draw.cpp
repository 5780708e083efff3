#include <curses.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cstdio>

#include "platform/console/console.h"
#include "platform/memory/video.h"
#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_cp437.h"
#include "platform/terminal/term_signals.h"
#include "platform/terminal/term_wrap.h"

long long TermNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The console hands over unforced output only every so many writes, without
// the cursor in between: a draw, or the end, takes it from the console anew
// once the console has a screen.
void Terminal::CatchUpCursor() {
    if (consoleShown_) cursor_ = ConCursor();
}

// After curses has ended: its last move went to the bottom row. The user's
// cursor style comes last, after the normal cursor's own blink setting.
void Terminal::PutCursorWhereConsoleHasIt() {
    CatchUpCursor();
    if (const char* move = TermCapString("cup")) {
        int row = cursor_.Y < LINES ? cursor_.Y : LINES;
        TermSend(tparm(move, row - 1, cursor_.X - 1));
    }
    TermSend(TermCapString("cnorm"));
    TermSend(styleReset_);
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
    for (int row = 0; row < count; ++row) mvaddnstr(row, 0, text + lines[row].Start, lines[row].Length);
    ShowCursor(false);
    wnoutrefresh(stdscr);
    doupdate();
}

void Terminal::DrawCell(int index) {
    std::uint8_t ch = VideoMemory[index * 2];
    std::uint8_t attr = VideoMemory[index * 2 + 1];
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
    mvwadd_wchnstr(stdscr, index / ScreenWidth, index % ScreenWidth, &cell, 1);
    shown_[index * 2] = ch;
    shown_[index * 2 + 1] = attr;
}

void Terminal::ShowCursor(bool visible) {
    if (cursorVisible_ == (visible ? 1 : 0)) return;
    curs_set(visible ? 1 : 0);
    cursorVisible_ = visible ? 1 : 0;
}

// Sends the cells that differ from what the terminal shows, and the cursor.
// Only the rows the terminal has room for are sent; a cursor on a row left
// out is hidden rather than shown on another row.
void Terminal::Draw(bool force) {
    if (!Active() || tooSmall_) return;
    long long now = TermNowMs();
    if (!force && now - lastSendMs_ < TermPresentIntervalMs) return;
    CatchUpCursor();
    bool changed = false;
    for (int i = 0; i < ScreenWidth * shownRows_; ++i) {
        if (shownValid_ && shown_[i * 2] == VideoMemory[i * 2] && shown_[i * 2 + 1] == VideoMemory[i * 2 + 1]) {
            continue;
        }
        DrawCell(i);
        changed = true;
    }
    shownValid_ = true;
    const ConCursorState& cursor = cursor_;
    bool onShownRow = cursor.Y <= shownRows_;
    bool visible = cursor.Visible && onShownRow;
    bool moved = cursor.X != cursorX_ || cursor.Y != cursorY_;
    bool visibilityChanged = cursorVisible_ != (visible ? 1 : 0);
    if (!changed && !moved && !visibilityChanged) return;
    if (!visible) ShowCursor(false);  // hidden before the drawing, shown after it
    if (onShownRow) wmove(stdscr, cursor.Y - 1, cursor.X - 1);
    cursorX_ = cursor.X;
    cursorY_ = cursor.Y;
    wnoutrefresh(stdscr);
    doupdate();
    if (visible) ShowCursor(true);
    lastSendMs_ = now;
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
