#include "platform/terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/types.h"
#include "platform/process/break.h"
#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_colour.h"
#include "platform/terminal/term_cursor_style.h"
#include "platform/terminal/term_cp437.h"
#include "platform/terminal/term_keys.h"
#include "platform/terminal/term_signals.h"
#include "platform/process/terminate.h"
#include "platform/memory/video.h"

namespace {

constexpr long long PresentIntervalMs = 20;
// Cursor styles of the Ss capability. The end puts back the style the
// terminal reported at start, or asks for its default style (0) when it
// reported none.
constexpr int SteadyUnderline = 4;
constexpr int DefaultCursorStyle = 0;
constexpr std::uint8_t MonoMode = 7;
constexpr std::uint8_t ColourMode = 3;

long long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void CopyCap(char* out, std::size_t size, const char* value) {
    out[0] = '\0';
    if (value != nullptr && std::strlen(value) < size) std::strcpy(out, value);
}

class Terminal final : public ConsoleBackend {
public:
    ConsoleBackend* Start();
    void Restore();
    void RestoreRaw();
    bool KeyReady(bool mayBlock) override;
    PcKey TakeKey() override;
    void Present(bool force, const ConCursorState& cursor) override;
    void Bell() override;
    void HandToChild() override;
    void TakeBackFromChild() override;

private:
    void Draw(bool force);
    void DrawCell(int index);
    void ShowCursor(bool visible);
    void PutCursorWhereConsoleHasIt();
    void Resize(bool redraw);
    void ShowSizeNotice();
    void ActOnSignals();
    void PumpInput(bool force);
    void ReadInput();
    int ReadCursorStyle();
    void FeedDecoder(const std::uint8_t* bytes, int count, long long now);
    bool TakeInput(const TermInput* inputs, int count);
    bool WaitForInput(bool block);
    bool PollInput(int timeoutMs);
    void PrepareRawRestore(int slot);

    bool started_ = false;
    bool suspended_ = false;
    volatile std::sig_atomic_t restored_ = 0;
    termios userModes_{};
    bool utf8_ = false;
    TermColourMode colourMode_ = TermColourMode::Colour16;
    TermKeyDecoder decoder_;

    // What the terminal shows, to send only the cells that changed.
    std::uint8_t shown_[ScreenBytes]{};
    bool shownValid_ = false;
    int cursorX_ = -1;
    int cursorY_ = -1;
    int cursorVisible_ = -1;  // -1: not known, send it
    ConCursorState cursor_{1, 1, false, 0x20, 0};  // as the console last gave it
    bool tooSmall_ = false;
    long long lastSendMs_ = -PresentIntervalMs;
    long long lastPumpMs_ = -PresentIntervalMs;

    static constexpr int QueueSize = 256;
    PcKey queue_[QueueSize]{};
    int queueHead_ = 0;
    int queueCount_ = 0;

    // Capability strings, copied so that the signal path needs no curses call.
    char styleSet_[32]{};
    char styleReset_[32]{};
    // The signal path's restore, in two slots so that it can be made anew
    // (once the user's cursor style is known) while a signal may read it.
    char rawRestore_[2][160]{};
    std::size_t rawRestoreLen_[2]{};
    volatile std::sig_atomic_t rawSlot_ = -1;  // -1: nothing to restore yet

    // Curses' own stop handler, put aside while a child program has the terminal.
    struct sigaction cursesStop_ {};
};

Terminal terminal;

void RestoreFromSignal() {
    terminal.RestoreRaw();
}

void RestoreAtExit() {
    TerminalRestore();
}

ConsoleBackend* Terminal::Start() {
    if (started_) return this;
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");  // numbers keep their decimal point whatever the user's language
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = TermKeyDecoder(utf8_);
    if (tcgetattr(STDIN_FILENO, &userModes_) != 0) return nullptr;
    // Before curses starts, so it leaves these signals to us.
    if (!TermSignalsInstall(RestoreFromSignal)) return nullptr;
    if (newterm(nullptr, stdout, stdin) == nullptr) return nullptr;
    TermKeepNormalScreen();
    raw();
    noecho();
    nonl();

    int colours = has_colors() ? tigetnum("colors") : 0;
    colourMode_ = TermChooseColourMode(colours, std::getenv("NO_COLOR"));
    if (colourMode_ != TermColourMode::Mono) {
        start_color();
        // Every cell has colours of its own; with the terminal's default
        // colours known to curses it also leaves the bottom row alone when it
        // ends, instead of clearing it in those colours.
        use_default_colors();
    }
    VideoSetMode(colourMode_ == TermColourMode::Mono ? MonoMode : ColourMode);

    const char* style = TermCapString("Ss");
    // The terminal is raw from here on: a signal while the cursor style is
    // asked for must already find a restore (with the default style).
    if (style != nullptr) CopyCap(styleReset_, sizeof styleReset_, tparm(style, DefaultCursorStyle));
    PrepareRawRestore(0);
    if (style != nullptr) {
        int userStyle = ReadCursorStyle();
        CopyCap(styleSet_, sizeof styleSet_, tparm(style, SteadyUnderline));
        CopyCap(styleReset_, sizeof styleReset_, tparm(style, userStyle >= 0 ? userStyle : DefaultCursorStyle));
        PrepareRawRestore(1);
    }
    TermSend(styleSet_);

    started_ = true;
    SysAddExitHook(TerminalRestore);
    std::atexit(RestoreAtExit);  // also when the program simply returns from main
    Resize(false);                // the console draws its first screen itself
    return this;
}

void Terminal::Restore() {
    if (!started_ || restored_ != 0) return;
    if (!suspended_) {
        if (tooSmall_) {  // not the size notice: what of the last screen fits (curses clips the rest)
            tooSmall_ = false;
            werase(stdscr);
            shownValid_ = false;
        }
        Draw(true);  // the last screen stays on the terminal
        endwin();
        PutCursorWhereConsoleHasIt();
    }
    restored_ = 1;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &userModes_);
}

void Terminal::PrepareRawRestore(int slot) {
    std::size_t length = 0;
    for (const char* part : {TermCapString("sgr0"), TermCapString("op"), TermCapString("cnorm"),
                             static_cast<const char*>(styleReset_)}) {
        length += TermExpand(part, rawRestore_[slot] + length, sizeof rawRestore_[slot] - length);
    }
    rawRestoreLen_[slot] = length;
    rawSlot_ = slot;
}

// Async-signal-safe: plain writes of strings copied at start.
void Terminal::RestoreRaw() {
    int slot = rawSlot_;
    if (slot < 0 || restored_ != 0) return;
    restored_ = 1;
    if (rawRestoreLen_[slot] > 0 && write(STDOUT_FILENO, rawRestore_[slot], rawRestoreLen_[slot]) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &userModes_);
}

void Terminal::HandToChild() {
    if (!started_ || suspended_ || restored_ != 0) return;
    Draw(true);
    def_prog_mode();
    endwin();
    PutCursorWhereConsoleHasIt();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &userModes_);
    // Ctrl-Z stops the child and dosfm together, as a job; curses' handler
    // would take the terminal back and redraw when they go on.
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &cursesStop_);
    suspended_ = true;
}

void Terminal::TakeBackFromChild() {
    if (!suspended_ || restored_ != 0) return;
    suspended_ = false;
    sigaction(SIGTSTP, &cursesStop_, nullptr);
    reset_prog_mode();
    TermSend(styleSet_);
    BreakRequested = 0;  // a Ctrl-C meant for the child
    TermDrainWake();
    decoder_.Reset();
    Resize(true);  // the size may have changed meanwhile
}

// After curses has ended: its last move went to the bottom row. The user's
// cursor style comes last, after the normal cursor's own blink setting.
void Terminal::PutCursorWhereConsoleHasIt() {
    if (const char* move = TermCapString("cup")) TermSend(tparm(move, cursor_.Y - 1, cursor_.X - 1));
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
    tooSmall_ = LINES < ScreenHeight || COLS < ScreenWidth;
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

void Terminal::ShowSizeNotice() {
    char text[128];
    std::snprintf(text, sizeof text, "dosfm needs a terminal of at least %dx%d; this one is %dx%d.", ScreenWidth,
                  ScreenHeight, COLS, LINES);
    int len = static_cast<int>(std::strlen(text));
    for (int row = 0, at = 0; at < len && row < LINES; ++row, at += COLS) mvaddnstr(row, 0, text + at, COLS);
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
void Terminal::Draw(bool force) {
    if (!started_ || suspended_ || restored_ != 0 || tooSmall_) return;
    long long now = NowMs();
    if (!force && now - lastSendMs_ < PresentIntervalMs) return;
    bool changed = false;
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
        if (shownValid_ && shown_[i * 2] == VideoMemory[i * 2] && shown_[i * 2 + 1] == VideoMemory[i * 2 + 1]) {
            continue;
        }
        DrawCell(i);
        changed = true;
    }
    shownValid_ = true;
    const ConCursorState& cursor = cursor_;
    bool moved = cursor.X != cursorX_ || cursor.Y != cursorY_;
    bool visibilityChanged = cursorVisible_ != (cursor.Visible ? 1 : 0);
    if (!changed && !moved && !visibilityChanged) return;
    if (!cursor.Visible) ShowCursor(false);  // hidden before the drawing, shown after it
    wmove(stdscr, cursor.Y - 1, cursor.X - 1);
    cursorX_ = cursor.X;
    cursorY_ = cursor.Y;
    wnoutrefresh(stdscr);
    doupdate();
    if (cursor.Visible) ShowCursor(true);
    lastSendMs_ = now;
}

void Terminal::Present(bool force, const ConCursorState& cursor) {
    cursor_ = cursor;
    ActOnSignals();
    PumpInput(force);
    Draw(force);
}

// In raw mode Ctrl-C is a byte of the input, and output never waits for keys:
// presenting (forced, or at most every 20 ms) also takes in what is waiting,
// so a break typed meanwhile is acted on at the console's next output. Keys
// typed ahead stay queued in order.
void Terminal::PumpInput(bool force) {
    if (!started_ || suspended_ || restored_ != 0) return;
    long long now = NowMs();
    if (!force && now - lastPumpMs_ < PresentIntervalMs) return;
    lastPumpMs_ = now;
    ReadInput();
}

void Terminal::Bell() {
    if (started_ && !suspended_ && restored_ == 0) beep();
}

void Terminal::ActOnSignals() {
    if (TermStopSignal != 0) SysTerminate(TermStopExitCode(TermStopSignal));
    if (TermResizePending != 0 && started_ && !suspended_ && restored_ == 0) Resize(true);
}

bool Terminal::TakeInput(const TermInput* inputs, int count) {
    for (int i = 0; i < count; ++i) {
        if (inputs[i].IsBreak) {
            BreakRequested = 1;
        } else if (queueCount_ < QueueSize) {
            queue_[(queueHead_ + queueCount_) % QueueSize] = inputs[i].Key;
            ++queueCount_;
        }
    }
    return queueCount_ > 0;
}

// Asks the terminal for its cursor style and waits (at most
// TermCursorStyleWaitMs) for the device attributes reply that closes the
// answers. What the user typed meanwhile goes to the key decoder in order. A
// stop signal ends the wait early; the key wait acts on it. Returns the style,
// or -1 when the terminal reported none.
int Terminal::ReadCursorStyle() {
    // Written as it is: not a capability string with padding to work out.
    if (write(STDOUT_FILENO, TermCursorStyleQuery, sizeof TermCursorStyleQuery - 1) < 0) return -1;
    TermCursorStyleFilter filter;
    std::uint8_t typed[TermCursorStyleFilter::MaxOut];
    long long deadline = NowMs() + TermCursorStyleWaitMs;
    for (long long now = NowMs(); !filter.Fenced() && now < deadline && TermStopSignal == 0; now = NowMs()) {
        if (!PollInput(static_cast<int>(deadline - now))) continue;
        std::uint8_t bytes[64];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // the key wait finds out what became of the terminal
        now = NowMs();
        for (ssize_t i = 0; i < n; ++i) FeedDecoder(typed, filter.Feed(bytes[i], typed), now);
    }
    FeedDecoder(typed, filter.Finish(typed), NowMs());
    return filter.Style();
}

void Terminal::FeedDecoder(const std::uint8_t* bytes, int count, long long now) {
    for (int i = 0; i < count; ++i) {
        TermInput inputs[TermInputsPerByte];
        TakeInput(inputs, decoder_.Feed(bytes[i], now, inputs));
    }
}

// Reads what standard input holds without waiting (the descriptor is shared
// with the user's shell, so it stays blocking: poll first, then one read).
void Terminal::ReadInput() {
    constexpr int Chunk = 64;
    while (queueCount_ + Chunk * TermInputsPerByte <= QueueSize) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) return;
        std::uint8_t bytes[Chunk];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) SysTerminate(TermStopExitCode(SIGHUP));  // the terminal is gone
        FeedDecoder(bytes, static_cast<int>(n), NowMs());
    }
}

// One round of input: what is there, a lone Esc whose time ran out, and with
// block a wait for input, a signal or the end of the Esc wait. True when a key
// is queued.
bool Terminal::WaitForInput(bool block) {
    ActOnSignals();
    ReadInput();
    if (queueCount_ > 0) return true;
    long long now = NowMs();
    int timeout = decoder_.WaitLimitMs(now);
    if (timeout == 0) {
        TermInput inputs[TermInputsPerByte];
        return TakeInput(inputs, decoder_.Expire(now, inputs));
    }
    if (!block || BreakRequested != 0) return false;
    PollInput(timeout);
    ActOnSignals();
    ReadInput();
    return queueCount_ > 0;
}

// Waits at most timeoutMs (-1: no limit) for input or for a signal's wake-up;
// true when input is waiting.
bool Terminal::PollInput(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {TermWakeFd(), POLLIN, 0}};
    TermWaiting = 1;
    int ready = TermStopSignal != 0 ? 0 : poll(fds, 2, timeoutMs);
    TermWaiting = 0;
    if (ready <= 0) return false;
    if ((fds[1].revents & POLLIN) != 0) TermDrainWake();
    return (fds[0].revents & POLLIN) != 0;
}

// The console has shown the screen before it polls idly.
bool Terminal::KeyReady(bool mayBlock) {
    if (queueCount_ > 0) return true;
    if (!started_ || suspended_ || restored_ != 0) return false;
    for (;;) {
        if (WaitForInput(mayBlock)) return true;
        // Woken without a key: by a signal, or only the Esc wait ran out.
        if (!mayBlock || BreakRequested != 0 || !decoder_.Pending()) return false;
    }
}

PcKey Terminal::TakeKey() {
    while (queueCount_ == 0) {
        if (KeyReady(true)) break;
        if (BreakRequested != 0) return PcKey{3, 0};  // the console acts on the break
    }
    PcKey key = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % QueueSize;
    --queueCount_;
    return key;
}

}  // namespace

ConsoleBackend* TerminalStart() {
    return terminal.Start();
}

void TerminalRestore() {
    terminal.Restore();
}
