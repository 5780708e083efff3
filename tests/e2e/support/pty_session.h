#pragma once
// Runs a program in a pseudo-terminal and reads its screen back through
// libvterm, for end-to-end tests and benchmarks.
//
//   PtySession pty;                       // starts DOSFM_BINARY at 80x25
//   ASSERT_TRUE(pty.WaitForText("COMMANDS")) << pty.Describe();
//   pty.Send(PtyKeys::Esc);
//   PtyExit end = pty.WaitExit();
//   EXPECT_TRUE(end.Exited && end.Code == 0);
//
// Coordinates are 1-based like the program's own: column 1..Cols(), row
// 1..Rows(). Every wait pumps the program's output into the emulated screen
// and gives up after its timeout, returning false; Describe() then tells what
// the screen showed, for the failure message.
//
// The emulated terminal is an xterm-like one (TERM=xterm-256color by
// default) with its alternate screen enabled, 256 indexed colours and UTF-8.
// The harness carries out "repeat the last character" (CSI n b) itself before
// libvterm sees it: libvterm 0.1 puts the cursor one cell too far when a
// repeat reaches the last column, and the renderer uses it for runs of one character.
// Replies the terminal owes the program (device attributes, cursor reports,
// status strings) are written back to it. The parent keeps the pty's slave side open, so the
// terminal's modes can still be read after the program has ended.

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PtyOptions {
    std::string Program = DOSFM_BINARY;
    std::vector<std::string> Args;
    // Applied over the inherited environment: each pair sets a variable.
    // Defaults: TERM=xterm-256color, LC_ALL=C.UTF-8; NO_COLOR, LINES and
    // COLUMNS are removed so the size and colours are the pty's own.
    std::vector<std::pair<std::string, std::string>> Env;
    std::vector<std::string> Unset;
    std::string WorkDir;  // empty: the caller's working directory
    int Cols = 80;
    int Rows = 25;
    // Fed to the emulated terminal before the program starts, as settings the
    // user made earlier (a cursor style, say).
    std::string TerminalSetup;
    // Keeps every byte the program writes, for Output().
    bool KeepOutput = false;
    // Runs in the forked child just before the exec (a resource limit, say):
    // only calls that are safe after a fork.
    std::function<void()> InChild;
};

struct PtyCell {
    std::string Glyph;   // UTF-8; a blank or empty cell is " "
    int Fg = -1;         // indexed colour number, -1 for the default colour
    int Bg = -1;
    bool Bold = false;
    bool Reverse = false;
    bool Underline = false;
};

struct PtyCursor {
    int X = 1;
    int Y = 1;
    bool Visible = true;
    int Shape = 1;       // 1 block, 2 underline, 3 bar (libvterm's numbering)
    bool Blink = true;
};

struct PtyExit {
    bool Exited = false;    // ended by exit(): Code holds its status
    int Code = -1;
    bool Signaled = false;  // killed by a signal: Signal holds it
    int Signal = 0;
    bool TimedOut = false;  // still running when the wait gave up
};

// Byte sequences an xterm sends for the common keys.
namespace PtyKeys {
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view CtrlC = "\x03";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view End = "\x1b[F";
inline constexpr std::string_view Insert = "\x1b[2~";
inline constexpr std::string_view Delete = "\x1b[3~";
inline constexpr std::string_view PageUp = "\x1b[5~";
inline constexpr std::string_view PageDown = "\x1b[6~";
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F10 = "\x1b[21~";
}  // namespace PtyKeys

class PtySession {
public:
    PtySession() : PtySession(PtyOptions{}) {}
    explicit PtySession(const PtyOptions& options);
    // Kills a program still running (SIGKILL) and reaps it.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // False when the pty could not be opened or the fork failed.
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();

    // Input as the terminal would send it (keys, pasted text).
    void Send(std::string_view bytes);
    // While held, the terminal's replies are kept back instead of written to
    // the program (so a test can type before they arrive); releasing sends
    // what was kept.
    void HoldReplies(bool hold);
    const std::string& HeldReplies() const { return heldReplies_; }
    void Signal(int sig);
    // Changes the window size (TIOCSWINSZ, which signals SIGWINCH) and the
    // emulated screen's size alike.
    void Resize(int cols, int rows);

    // Default timeouts are generous: they only bound a failing test.
    static constexpr int DefaultTimeoutMs = 5000;
    bool WaitFor(const std::function<bool(PtySession&)>& done, int timeoutMs = DefaultTimeoutMs);
    bool WaitForText(std::string_view text, int timeoutMs = DefaultTimeoutMs);
    // Until no output came for quietMs.
    bool WaitStable(int quietMs = 150, int timeoutMs = DefaultTimeoutMs);
    PtyExit WaitExit(int timeoutMs = DefaultTimeoutMs);
    // Reads whatever output is there, waiting at most waitMs for the first byte.
    void Pump(int waitMs = 0);
    // Bytes sent to the program that it has not read yet.
    std::size_t InputPending() const;

    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    // Row y as UTF-8, trailing blanks kept (Cols() glyphs).
    std::string RowText(int y);
    std::string ScreenText();  // all rows joined by '\n'
    bool Contains(std::string_view text);
    PtyCell Cell(int x, int y);
    PtyCursor Cursor();
    bool AltScreen() const { return altScreen_; }
    int Bells() const { return bells_; }

    // Bytes the program has written to the terminal so far.
    std::size_t BytesWritten() const { return bytesWritten_; }
    // Those bytes themselves, raw, when the options asked to keep them.
    const std::string& Output() const { return output_; }
    // The terminal's modes as set up before the program started, and now
    // (also valid after the program ended).
    const termios& TermiosAtStart() const { return startTermios_; }
    termios TermiosNow() const;

    // Screen, cursor and exit state as text, for failure messages.
    std::string Describe();

private:
    static int OnTermProp(VTermProp prop, VTermValue* value, void* self);
    static int OnBell(void* self);
    static void OnOutput(const char* bytes, std::size_t len, void* self);
    void Reap(bool block);
    void Feed(const char* bytes, std::size_t len);

    // The output filter that expands CSI n b.
    enum class FeedState { Ground, Escape, EscapeTail, Csi };
    FeedState feedState_ = FeedState::Ground;
    std::string csi_;
    std::string lastGlyph_;

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int cols_;
    int rows_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    termios startTermios_{};
    std::size_t bytesWritten_ = 0;
    bool keepOutput_ = false;
    std::string output_;
    bool cursorVisible_ = true;
    int cursorShape_ = 1;
    bool cursorBlink_ = true;
    bool altScreen_ = false;
    bool holdReplies_ = false;
    std::string heldReplies_;
    int bells_ = 0;
    bool reaped_ = false;
    PtyExit exit_;
};

// Compares the terminal modes that a program must put back: flags and
// control characters (speeds are ignored).
bool SameTermModes(const termios& a, const termios& b);
