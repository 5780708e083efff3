#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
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
#include "platform/terminal/term_raw_restore.h"
#include "platform/terminal/term_signals.h"
#include "platform/terminal/term_spent_stack.h"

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

// A cursor style capability with its parameter.
void CopyStyle(char* out, std::size_t size, const char* style, int value) {
    char bytes[32];
    std::size_t length = TermParam(style, value, 0, bytes, sizeof bytes - 1);
    bytes[length] = '\0';
    CopyCap(out, size, bytes);
}

// Constant-initialized: the frames inside cost no memory until they are drawn on.
constinit Terminal terminal;

// The window title is saved on the terminal's own stack and put back from it
// (XTWINOPS 22 and 23, the title alone), and set with OSC 2.
constexpr const char* SaveTitle = "\x1b[22;2t";
constexpr const char* RestoreTitle = "\x1b[23;2t";

// Terminals known to keep a stack of titles: those whose description says
// they take xterm's title sequences, and those of these families.
bool KeepsTitles() {
    if (TermCapFlag("XT")) return true;
    const char* type = std::getenv("TERM");
    if (type == nullptr) return false;
    for (const char* family : {"xterm", "rxvt", "alacritty", "kitty", "foot"}) {
        if (std::strncmp(type, family, std::strlen(family)) == 0) return true;
    }
    return false;
}

}  // namespace

long long TermNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Terminal::Active() const {
    return started_ && !suspended_ && TermRestored == 0;
}

// The program's own modes: bytes as typed, Ctrl-C and Ctrl-Z as bytes, no
// echo, carriage returns as they come.
void Terminal::SetRawModes() const {
    termios raw = TermUserModes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL);
    raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

TerminalStarted Terminal::Start() {
    if (started_) return TerminalStarted{this, TerminalRefusal::None};
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return TerminalStarted{nullptr, TerminalRefusal::NoTerminal};
    // Checked before anything is sent or changed, so a refused terminal is
    // left exactly as it was.
    switch (TermCheckType()) {
    case TermTypeFit::Usable: break;
    case TermTypeFit::Unknown: return TerminalStarted{nullptr, TerminalRefusal::UnknownType};
    case TermTypeFit::NoCursorAddressing: return TerminalStarted{nullptr, TerminalRefusal::NoCursorAddressing};
    }
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");  // numbers keep their decimal point whatever the user's language
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    keyboard_.Start(utf8);
    if (tcgetattr(STDIN_FILENO, &TermUserModes) != 0) return TerminalStarted{nullptr, TerminalRefusal::NoTerminal};
    if (!TermSignalsInstall()) return TerminalStarted{nullptr, TerminalRefusal::NoTerminal};
    screen_.Start(utf8, std::getenv("NO_COLOR"));
    SetRawModes();
    TermSend(TermCapString("civis"));
    VideoSetMode(screen_.Colours() == TermColourMode::Mono ? MonoVideoMode : ColourVideoMode);

    titleAllowed_ = KeepsTitles();
    bool titleAllowed = titleAllowed_;
    screen_.AllowTitle(titleAllowed);
    const char* style = TermCapString("Ss");
    // The terminal is raw from here on: a signal while the cursor style is
    // asked for must already find a restore (with the default style).
    if (style != nullptr) CopyStyle(styleReset_, sizeof styleReset_, style, DefaultCursorStyle);
    AppendCap(styleReset_, sizeof styleReset_, TermCapString("BD"));
    // The user's title is saved before the restore that puts it back exists.
    if (titleAllowed) {
        TermSend(SaveTitle);
        AppendCap(styleReset_, sizeof styleReset_, RestoreTitle);
    }
    TermPrepareRawRestore(styleReset_);
    if (style != nullptr) {
        int userStyle = ReadCursorStyle();
        CopyStyle(styleSet_, sizeof styleSet_, style, SteadyUnderline);
        CopyStyle(styleReset_, sizeof styleReset_, style, userStyle >= 0 ? userStyle : DefaultCursorStyle);
        AppendCap(styleReset_, sizeof styleReset_, TermCapString("BD"));
        if (titleAllowed) AppendCap(styleReset_, sizeof styleReset_, RestoreTitle);
        TermPrepareRawRestore(styleReset_);
    }
    // Bracketed paste, where the terminal offers it: pasted text then comes
    // marked, and the key decoder takes it as text, never as keys.
    AppendCap(styleSet_, sizeof styleSet_, TermCapString("BE"));
    TermSend(styleSet_);

    started_ = true;
    SysAddExitHook(TerminalRestore);
    std::atexit(TerminalRestore);  // also when the program simply returns from main
    TermResizePending = 0;
    screen_.Resize(nullptr);  // the console draws its first screen itself
    TermGiveBackSpentStack();  // the description's reading is over
    return TerminalStarted{this, TerminalRefusal::None};
}

void Terminal::Restore() {
    if (!started_ || TermRestored != 0) return;
    if (!suspended_) {
        if (frame_ != nullptr) screen_.DrawLast(*frame_);  // the last screen stays on the terminal
        // After Esc the cursor stays on the cleared screen; any other end
        // (Ctrl-Break, a signal, an error) leaves the screen as it was, and
        // the shell goes on below it.
        ConFrame none{VideoMemory, ConCursorState{1, 1, false, 0x20, 0}};
        screen_.HandBack(frame_ != nullptr ? *frame_ : none, !orderlyEnd_, styleReset_);
    }
    TermRestored = 1;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &TermUserModes);
}

// The user's terminal back for a while, the screen left as it is: its modes,
// the normal cursor in the user's style, and the default action for Ctrl-Z,
// which stops a child program and dosfm together as one job. The cursor goes
// where the console has it for a child, which writes on from there, and to
// the bottom row for the shell's word on a stop.
void Terminal::Lend(bool toChild) {
    ConFrame none{VideoMemory, ConCursorState{1, 1, false, 0x20, 0}};
    const ConFrame& frame = frame_ != nullptr ? *frame_ : none;
    screen_.Draw(frame, true, TermNowMs());
    if (toChild) screen_.EraseStatus(frame);  // a child writes on a screen of its own
    screen_.HandBack(frame, !toChild, styleReset_);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &TermUserModes);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ownStop_);
    // Whoever has the terminal now keeps its cursor should a signal end dosfm.
    TermPrepareRawCursor(nullptr);
    screen_.ForgetSignalCursor();
    suspended_ = true;
}

// dosfm's terminal again: its modes and cursor style, and the whole screen
// drawn anew at the size the terminal has now.
void Terminal::TakeBack(bool afterChild) {
    suspended_ = false;
    sigaction(SIGTSTP, &ownStop_, nullptr);
    SetRawModes();
    if (afterChild) TermBackToNormalScreen();
    TermSend(styleSet_);
    // The title was put back with the terminal: saved again, and set anew.
    if (titleAllowed_) TermSend(SaveTitle);
    screen_.TitleAgain();
    TermContinued = 0;  // the screen is drawn again here
    TermDrainWake();
    keyboard_.Reset();
    Redraw();
}

void Terminal::Redraw() {
    TermResizePending = 0;
    screen_.Resize(frame_);
}

void Terminal::HandToChild() {
    if (!Active()) return;
    Lend(true);
}

void Terminal::HandToChildWithoutKeys() {
    if (!Active()) return;
    Lend(true);
    // Nothing typed is echoed over what the run screen says; Ctrl-C still
    // sends its signal.
    termios quiet = TermUserModes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
    keysDropped_ = true;
}

void Terminal::TakeBackFromChild() {
    if (!suspended_ || TermRestored != 0) return;
    BreakRequested = 0;  // a Ctrl-C meant for the child
    // Keys that the child could not read are not dosfm's commands either.
    if (keysDropped_) tcflush(STDIN_FILENO, TCIFLUSH);
    keysDropped_ = false;
    TakeBack(true);
}

// Ctrl-Z or SIGTSTP. The whole process group stops, as Ctrl-Z would stop it
// in the terminal's own hands. Where no shell can start it again (a group
// outside job control) the system leaves it running and the screen is simply
// drawn again.
void Terminal::StopAsJob() {
    TermSuspendPending = 0;
    if (!Active()) return;
    Lend(false);
    kill(0, SIGTSTP);
    TakeBack(false);
}

// After a stop that could not be caught (SIGSTOP), or a SIGCONT from outside:
// whoever had the terminal meanwhile may have changed its modes or screen.
void Terminal::ResumeAfterContinue() {
    TermContinued = 0;
    if (!Active()) return;
    SetRawModes();
    TermSend(styleSet_);
    Redraw();
}

void Terminal::ShowWhere(std::string_view title, std::string_view status) {
    screen_.SetWhere(title, status);
}

void Terminal::Present(bool force, const ConFrame& frame) {
    frame_ = &frame;
    ActOnSignals();
    PumpInput(force);
    if (keyboard_.Pending()) NoteInputChange();  // so a lone Esc's wait is looked at
    if (Active()) screen_.Draw(frame, force, TermNowMs());
}

void Terminal::Bell() {
    if (Active()) screen_.Bell();
}

TerminalStarted TerminalStart() {
    return terminal.Start();
}

void TerminalRestore() {
    if (TermInHandler != 0 || !terminal.Started()) {
        TermSendRawRestore();
        return;
    }
    // The program is ending: a signal that came now would find the restore
    // marked done before its modes are set, and end the program without
    // them. Blocked, it never comes; the ending under way sets the code.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    terminal.Restore();
}

void TerminalEndOrderly() {
    terminal.EndOrderly();
}
