#pragma once
// Only the terminal's own files use this.
//
// The terminal's screen: what it shows and the one way anything is drawn on
// it. The console's frame (the PC cells and its cursor) is composed into the
// terminal's frame, with the blank row and the status line below the PC
// screen where the terminal has room for them, and the renderer sends what
// changed. Also the size notice of a terminal too small, the window title,
// and where the cursor is left when the terminal is handed back.

#include <cstddef>
#include <string_view>

#include "common/types.h"
#include "platform/console/console_backend.h"
#include "platform/terminal/term_render.h"

// Output is sent, and input taken in, at most this often unless forced.
constexpr long long TermPresentIntervalMs = 20;

// The least terminal that dosfm runs on: the PC's row 25 holds only the
// command window's lower frame (and the child's last row while a program
// runs), so a terminal of 24 rows shows rows 1 to 24 and leaves it out.
constexpr int TermLeastRows = ScreenHeight - 1;

// Bytes for the terminal, sent when the buffer fills or is flushed.
class TermOutput final : public TermSink {
public:
    void Put(const char* bytes, std::size_t length) override;
    void Flush();

private:
    static constexpr std::size_t Capacity = 8192;
    char buffer_[Capacity]{};
    std::size_t used_ = 0;
};

class TermScreen {
public:
    // Reads the capabilities, once the terminal description is set up.
    void Start(bool utf8, const char* noColor);
    TermColourMode Colours() const { return caps_.Colours; }

    // Takes the terminal's size again and clears it; shows the notice when
    // it is too small, else (with a frame) that frame whole.
    void Resize(const ConFrame* frame);
    // Sends what changed, at most every TermPresentIntervalMs unless forced.
    void Draw(const ConFrame& frame, bool force, long long nowMs);
    // The end's last screen: what of the frame fits, also on a terminal too
    // small (the notice gives way to it).
    void DrawLast(const ConFrame& frame);
    // Blanks the status line before a child program takes the terminal; it
    // is drawn again with the whole screen afterwards.
    void EraseStatus(const ConFrame& frame);
    void Bell();

    // The title and status line; the title only where allowed (a terminal
    // that can save and restore its own).
    void AllowTitle(bool allowed) { titleAllowed_ = allowed; }
    void SetWhere(std::string_view title, std::string_view status);
    void TitleAgain() { titleDirty_ = titleAllowed_ && title_[0] != '\0'; }

    // The terminal handed back: attributes normal, the cursor where the
    // console has it (or, with below, on the terminal's last row, column 1),
    // shown, then the given bytes (the user's cursor style).
    void HandBack(const ConFrame& frame, bool below, const char* after);
    // Makes the move that the signal path's restore sends first, when the
    // terminal's rows changed.
    void PrepareCursorForSignals();
    void ForgetSignalCursor() { signalCursorRows_ = -1; }

private:
    bool StatusShown() const;
    void Compose(const ConFrame& frame, bool eraseStatus);
    void ShowSizeNotice();
    void SendTitle();

    TermCaps caps_;
    TermShown shown_;
    TermFrame next_;
    TermOutput out_;
    int rows_ = ScreenHeight;
    int cols_ = ScreenWidth;
    bool tooSmall_ = false;
    long long lastSendMs_ = -1000;
    int signalCursorRows_ = -1;

    bool titleAllowed_ = false;
    bool titleDirty_ = false;
    bool statusDirty_ = false;
    char title_[96]{};
    char status_[256]{};
};
