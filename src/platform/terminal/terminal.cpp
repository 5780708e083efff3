#include "platform/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/memory/video.h"
#include "platform/process/break.h"
#include "platform/process/terminate.h"
#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_caps.h"
#include "platform/terminal/term_signals.h"

namespace {

// Cursor styles of the Ss capability. The end puts back the style the
// terminal reported at start, or asks for its default style (0) when it
// reported none.
constexpr int SteadyUnderline = 4;
constexpr int DefaultCursorStyle = 0;

void CopyCap(char* out, std::size_t size, const char* value) {
    out[0] = '\0';
    if (value != nullptr && std::strlen(value) < size) std::strcpy(out, value);
}

void AppendCap(char* out, std::size_t size, const char* value) {
    std::size_t used = std::strlen(out);
    if (value != nullptr && used + std::strlen(value) < size) std::strcpy(out + used, value);
}

Terminal terminal;
TerminalRefusal refusal = TerminalRefusal::None;

// The window title is saved on the terminal's own stack and put back from it
// (XTWINOPS 22 and 23, the title alone), and set with OSC 2.
constexpr const char* SaveTitle = "\x1b[22;2t";
constexpr const char* RestoreTitle = "\x1b[23;2t";

// Terminals known to keep a stack of titles: those whose description says
// they take xterm's title sequences, and those of these families.
bool KeepsTitles() {
    if (tigetflag("XT") > 0) return true;
    const char* type = std::getenv("TERM");
    if (type == nullptr) return false;
    for (const char* family : {"xterm", "rxvt", "alacritty", "kitty", "foot"}) {
        if (std::strncmp(type, family, std::strlen(family)) == 0) return true;
    }
    return false;
}

void RestoreAtExit() {
    TerminalRestore();
}

}  // namespace

ConsoleBackend* Terminal::Start() {
    if (started_) return this;
    refusal = TerminalRefusal::NoTerminal;
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
    // Checked before anything is sent or changed, so a refused terminal is
    // left exactly as it was.
    switch (TermCheckType()) {
    case TermTypeFit::Usable: break;
    case TermTypeFit::Unknown: refusal = TerminalRefusal::UnknownType; return nullptr;
    case TermTypeFit::NoCursorAddressing: refusal = TerminalRefusal::NoCursorAddressing; return nullptr;
    }
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");  // numbers keep their decimal point whatever the user's language
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = TermKeyDecoder(utf8_);
    if (tcgetattr(STDIN_FILENO, &TermUserModes) != 0) return nullptr;
    // Before curses starts, so it leaves these signals to us.
    if (!TermSignalsInstall(TermSendRawRestore)) return nullptr;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        refusal = TerminalRefusal::UnknownType;
        return nullptr;
    }
    TermKeepNormalScreen();
    writer_.Start();
    nullFd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // an update is never left half done for keys typed meanwhile

    int colours = has_colors() ? tigetnum("colors") : 0;
    colourMode_ = TermChooseColourMode(colours, std::getenv("NO_COLOR"));
    if (colourMode_ != TermColourMode::Mono) {
        start_color();
        // Every cell has colours of its own; with the terminal's default
        // colours known to curses it also leaves the bottom row alone when it
        // ends, instead of clearing it in those colours.
        use_default_colors();
    }
    VideoSetMode(colourMode_ == TermColourMode::Mono ? MonoVideoMode : ColourVideoMode);

    titleAllowed_ = KeepsTitles();
    const char* style = TermCapString("Ss");
    // The terminal is raw from here on: a signal while the cursor style is
    // asked for must already find a restore (with the default style).
    if (style != nullptr) CopyCap(styleReset_, sizeof styleReset_, tparm(style, DefaultCursorStyle));
    AppendCap(styleReset_, sizeof styleReset_, TermCapString("BD"));
    // The user's title is saved before the restore that puts it back exists.
    if (titleAllowed_) {
        TermSend(SaveTitle);
        AppendCap(styleReset_, sizeof styleReset_, RestoreTitle);
    }
    TermPrepareRawRestore(styleReset_);
    if (style != nullptr) {
        int userStyle = ReadCursorStyle();
        CopyCap(styleSet_, sizeof styleSet_, tparm(style, SteadyUnderline));
        CopyCap(styleReset_, sizeof styleReset_, tparm(style, userStyle >= 0 ? userStyle : DefaultCursorStyle));
        AppendCap(styleReset_, sizeof styleReset_, TermCapString("BD"));
        if (titleAllowed_) AppendCap(styleReset_, sizeof styleReset_, RestoreTitle);
        TermPrepareRawRestore(styleReset_);
    }
    // Bracketed paste, where the terminal offers it: pasted text then comes
    // marked, and the key decoder takes it as text, never as keys.
    AppendCap(styleSet_, sizeof styleSet_, TermCapString("BE"));
    TermSend(styleSet_);

    started_ = true;
    refusal = TerminalRefusal::None;
    SysAddExitHook(TerminalRestore);
    std::atexit(RestoreAtExit);  // also when the program simply returns from main
    Resize(false);                // the console draws its first screen itself
    return this;
}

void Terminal::Restore() {
    if (!started_ || TermRestored != 0) return;
    if (!suspended_) {
        if (tooSmall_) {  // not the size notice: what of the last screen fits (curses clips the rest)
            tooSmall_ = false;
            werase(stdscr);
            shownValid_ = false;
        }
        Draw(true);  // the last screen stays on the terminal
        SettleForCurses();
        endwin();
        // After Esc the cursor stays on the cleared screen; any other end
        // (Ctrl-Break, a signal, an error) leaves the screen as it was, and
        // the shell goes on below it.
        if (orderlyEnd_) {
            PutCursorWhereConsoleHasIt();
        } else {
            PutCursorBelowScreen();
        }
    }
    TermRestored = 1;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &TermUserModes);
}

// The user's terminal back for a while, the screen left as it is: its modes,
// the normal cursor in the user's style, and the default action for Ctrl-Z,
// which stops a child program and dosfm together as one job. The cursor goes
// where the console has it for a child, which writes on from there, and stays
// on the bottom row, where curses leaves it, for the shell's word on a stop.
void Terminal::LendTerminal(bool cursorWhereConsoleHasIt) {
    Draw(true);
    if (cursorWhereConsoleHasIt) EraseStatus();  // a child writes on a screen of its own
    SettleForCurses();
    def_prog_mode();
    endwin();
    if (cursorWhereConsoleHasIt) {
        PutCursorWhereConsoleHasIt();
    } else {
        TermSend(TermCapString("cnorm"));
        TermSend(styleReset_);
    }
    tcsetattr(STDIN_FILENO, TCSADRAIN, &TermUserModes);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ownStop_);
    // Whoever has the terminal now keeps its cursor should a signal end dosfm.
    TermPrepareRawCursor(nullptr);
    rawCursorRows_ = -1;
    suspended_ = true;
}

// dosfm's terminal again: its modes and cursor style, and the whole screen
// drawn anew at the size the terminal has now.
void Terminal::TakeTerminalBack(bool afterChild) {
    suspended_ = false;
    sigaction(SIGTSTP, &ownStop_, nullptr);
    reset_prog_mode();
    if (afterChild) TermBackToNormalScreen();
    TermSend(styleSet_);
    // The title was put back with the terminal: saved again, and set anew.
    if (titleAllowed_) TermSend(SaveTitle);
    titleDirty_ = title_[0] != '\0';
    TermContinued = 0;  // the screen is drawn again here
    TermDrainWake();
    decoder_.Reset();
    Resize(true);
}

void Terminal::HandToChild() {
    if (!Active()) return;
    LendTerminal(true);
}

void Terminal::TakeBackFromChild() {
    if (!suspended_ || TermRestored != 0) return;
    BreakRequested = 0;  // a Ctrl-C meant for the child
    TakeTerminalBack(true);
}

// Ctrl-Z or SIGTSTP. The whole process group stops, as Ctrl-Z would stop it
// in the terminal's own hands. Where no shell can start it again (a group
// outside job control) the system leaves it running and the screen is simply
// drawn again.
void Terminal::StopAsJob() {
    TermSuspendPending = 0;
    if (!Active()) return;
    LendTerminal(false);
    kill(0, SIGTSTP);
    TakeTerminalBack(false);
}

// After a stop that could not be caught (SIGSTOP), or a SIGCONT from outside:
// whoever had the terminal meanwhile may have changed its modes or screen.
void Terminal::ResumeAfterContinue() {
    TermContinued = 0;
    if (!Active()) return;
    reset_prog_mode();
    TermSend(styleSet_);
    Resize(true);
}

void Terminal::ShowWhere(std::string_view title, std::string_view status) {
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

ConsoleBackend* TerminalStart() {
    return terminal.Start();
}

void TerminalRestore() {
    terminal.Restore();
}

void TerminalEndOrderly() {
    terminal.EndOrderly();
}

TerminalRefusal TerminalStartRefusal() {
    return refusal;
}
