#pragma once
// Only the terminal's own files use this.
//
// The console device on a real terminal, one object whose work is spread over
// files by job:
//   terminal.cpp        taking the terminal, lending it to a child or while
//                       stopped, the end
//   term_draw.cpp       drawing: the whole screen through curses, the cursor,
//                       the size and the too-small notice
//   term_update.cpp     an update written straight: the cells that changed
//   term_input.cpp      the key queue, reading input, the key waits
//   term_style_ask.cpp  the question for the user's cursor style at start
//   term_raw_restore.*  the restore that the signal path sends


#include <csignal>
#include <cstdint>
#include <string_view>

#include "common/types.h"
#include "platform/console/console_backend.h"
#include "platform/terminal/term_colour.h"
#include "platform/terminal/term_keys.h"
#include "platform/terminal/term_raw_restore.h"
#include "platform/terminal/term_writer.h"

// Input and output are taken in or sent at most this often unless forced.
constexpr long long TermPresentIntervalMs = 20;

// The least terminal that dosfm runs on: the PC's row 25 holds only the
// command window's lower frame (and the child's last row while a program
// runs), so a terminal of 24 rows shows rows 1 to 24 and leaves it out.
constexpr int TermLeastRows = ScreenHeight - 1;

long long TermNowMs();

class Terminal final : public ConsoleBackend {
public:
    ConsoleBackend* Start();
    void Restore();
    bool KeyReady(bool mayBlock) override;
    PcKey TakeKey() override;
    void Present(bool force, const ConCursorState& cursor) override;
    void Bell() override;
    void HandToChild() override;
    void TakeBackFromChild() override;
    void ShowWhere(std::string_view title, std::string_view status) override;
    // The end that Esc asks for: the cursor stays where the console has it
    // (on the cleared screen) instead of going below the screen.
    void EndOrderly() { orderlyEnd_ = true; }

private:
    // Whether the terminal is ours to draw on and read from just now.
    bool Active() const { return started_ && !suspended_ && TermRestored == 0; }

    // terminal.cpp
    void LendTerminal(bool cursorWhereConsoleHasIt);
    void TakeTerminalBack(bool afterChild);
    void StopAsJob();
    void ResumeAfterContinue();

    // term_draw.cpp
    void Draw(bool force);
    int StraightCost() const;
    bool LastCellBlocksUpdate() const;
    bool DrawThroughCurses(bool visible, bool whole);
    void SettleForCurses();
    void BringCursesUpToDate();
    void DrawCell(int index);
    void ShowCursor(bool visible);
    int EndRow() const;
    void PutCursorWhereConsoleHasIt();
    void PutCursorBelowScreen();
    void PrepareCursorForSignals();
    bool StatusShown() const;
    void DrawStatus();
    void EraseStatus();
    void PutGlyph(int row, int col, std::uint8_t ch, std::uint8_t attr);
    void SendTitle();
    void CatchUpCursor();
    void Resize(bool redraw);
    void ShowSizeNotice();

    // term_update.cpp
    bool SendChangedCells(bool visible);
    bool RewriteGapTo(int row, int col);
    void SendCell(int index);

    // term_input.cpp
    void ActOnSignals();
    void PumpInput(bool force);
    void ReadInput();
    void FeedDecoder(const std::uint8_t* bytes, int count, long long now);
    bool TakeInput(const TermInput* inputs, int count);
    bool WaitForInput(bool block);
    bool PollInput(int timeoutMs);

    // term_style_ask.cpp
    int ReadCursorStyle();

    bool started_ = false;
    bool suspended_ = false;
    bool utf8_ = false;
    TermColourMode colourMode_ = TermColourMode::Colour16;
    TermKeyDecoder decoder_;

    // Updates written straight, and curses' picture of the terminal, which
    // they leave behind until it is caught up.
    TermWriter writer_;
    bool cursesBehind_ = false;
    int nullFd_ = -1;  // where curses' output goes while it catches up
    // The terminal's rows when the signal path's restore was prepared for them.
    int rawCursorRows_ = -1;
    bool orderlyEnd_ = false;

    // The window title and the status line (ShowWhere); the title is set
    // only on terminals that can save and restore theirs.
    bool titleAllowed_ = false;
    bool titleDirty_ = false;
    bool statusDirty_ = false;
    char title_[96]{};
    char status_[256]{};

    // What the terminal shows, to send only the cells that changed.
    std::uint8_t shown_[ScreenBytes]{};
    bool shownValid_ = false;
    int cursorX_ = -1;
    int cursorY_ = -1;
    int cursorVisible_ = -1;  // -1: not known, send it
    ConCursorState cursor_{1, 1, false, 0x20, 0};  // as the console last gave it
    bool consoleShown_ = false;                     // the console has presented a screen
    bool tooSmall_ = false;
    int shownRows_ = ScreenHeight;  // PC rows the terminal has room for
    long long lastSendMs_ = -TermPresentIntervalMs;
    long long lastPumpMs_ = -TermPresentIntervalMs;

    static constexpr int QueueSize = 256;
    PcKey queue_[QueueSize]{};
    int queueHead_ = 0;
    int queueCount_ = 0;

    // Cursor style capability strings, expanded at start, each followed by
    // bracketed paste on (set) or off (reset) where the terminal has it.
    char styleSet_[32]{};
    char styleReset_[32]{};

    // The stop handler, put aside while the terminal is lent.
    struct sigaction ownStop_ {};
};
