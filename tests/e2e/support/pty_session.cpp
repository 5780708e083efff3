/*
 * Runs a program on a pseudo-terminal and keeps a libvterm screen of what it draws, for tests to
 * read. Output travels from the master through Pump and Feed into libvterm, whose callbacks update
 * the cursor and bell state and whose replies go back to the master through OnOutput. There is no
 * background reader: the screen advances only when a call pumps, so the waiting methods are loops
 * around Pump. The parent keeps the slave open to query terminal modes and unread input. Screen
 * coordinates count from 1, while libvterm counts from 0.
 */
#include "e2e/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

long long NowMs() {
    // The monotonic clock keeps deadlines right when the system time is changed.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The lead byte tells the length and each further byte carries six bits: U+2500 becomes E2 94 80.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A wide glyph's second cell holds this marker instead of a character.
constexpr std::uint32_t WideContinuation = 0xFFFFFFFFu;

std::string GlyphOf(const VTermScreenCell& cell) {
    // An empty string lets a wide glyph appear once in the row's text, so a search for it and its
    // neighbours matches. A row's text can thus hold fewer glyphs than columns.
    if (cell.chars[0] == WideContinuation) return "";
    if (cell.chars[0] == 0) return " ";
    std::string glyph;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(glyph, cell.chars[i]);
    return glyph;
}

int ColourIndex(const VTermColor& colour, bool isFg) {
    // The default flag is tested first, since libvterm can set it on a colour that also has an
    // index or RGB value.
    if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;  // a direct RGB colour: the program is not expected to send one
}

// The order decides who wins: the inherited environment, then the fixed terminal settings, then
// the caller's Env, and Unset last. A name in both Env and Unset ends up absent.
std::vector<std::string> BuildEnvironment(const PtyOptions& options) {
    std::vector<std::pair<std::string, std::string>> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    auto set = [&vars](const std::string& name, const std::string& value) {
        for (auto& var : vars) {
            if (var.first == name) {
                var.second = value;
                return;
            }
        }
        vars.emplace_back(name, value);
    };
    auto unset = [&vars](const std::string& name) {
        for (std::size_t i = 0; i < vars.size(); ++i) {
            if (vars[i].first == name) {
                vars.erase(vars.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    };
    set("TERM", "xterm-256color");
    set("LC_ALL", "C.UTF-8");
    unset("NO_COLOR");
    unset("LINES");
    unset("COLUMNS");
    for (const auto& var : options.Env) set(var.first, var.second);
    for (const auto& name : options.Unset) unset(name);
    std::vector<std::string> result;
    for (const auto& var : vars) result.push_back(var.first + "=" + var.second);
    return result;
}

}  // namespace

PtySession::PtySession(const PtyOptions& options)
    : cols_(options.Cols), rows_(options.Rows), keepOutput_(options.KeepOutput) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table, so the table must outlive the constructor.
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, &PtySession::OnTermProp, &PtySession::OnBell, nullptr, nullptr, nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // The setup bytes go straight to the emulator before the program exists, so they count neither
    // in bytesWritten_ nor in output_.
    vterm_input_write(vt_, options.TerminalSetup.data(), options.TerminalSetup.size());

    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols_);
    size.ws_row = static_cast<unsigned short>(rows_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        // With both descriptors at -1, Pump returns at once and the destructor closes neither.
        master_ = slave_ = -1;
        return;
    }
    // Close-on-exec keeps these descriptors out of the started program; the copies dup2 makes on 0
    // to 2 do not inherit the flag.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Pump reads until nothing is left and Send must be able to stop and pump, so neither may
    // block on the master.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The modes are taken before the fork, while the program cannot have changed them yet.
    tcgetattr(slave_, &startTermios_);

    // Everything the child needs is built before the fork.
    std::vector<std::string> env = BuildEnvironment(options);
    std::vector<char*> envp;
    // These pointers borrow the strings in env, which must not grow or change until the exec.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    args.push_back(options.Program);
    for (const auto& arg : options.Args) args.push_back(arg);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a controlling terminal can acquire one, so setsid comes
        // before TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(slave_, STDOUT_FILENO);
        dup2(slave_, STDERR_FILENO);
        // A slave that already is one of the standard descriptors must stay open.
        if (slave_ > STDERR_FILENO) close(slave_);
        close(master_);
        // Ignored signals and the blocked mask survive exec, so both are reset; otherwise the
        // program would inherit the test runner's choices.
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0) {
            std::perror("pty session: chdir");
            _exit(127);
        }
        // The hook runs with the terminal and working directory in place, so what it changes there
        // is what the program starts with.
        if (options.InChild) options.InChild();
        execvpe(argv[0], argv.data(), envp.data());
        std::perror("pty session: exec");
        _exit(127);
    }
}

PtySession::~PtySession() {
    if (pid_ > 0 && !reaped_) {
        // SIGKILL cannot be caught, so the blocking wait that follows collects the child and
        // leaves no zombie.
        kill(pid_, SIGKILL);
        Reap(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (vt_ != nullptr) vterm_free(vt_);
}

int PtySession::OnTermProp(VTermProp prop, VTermValue* value, void* self) {
    auto* session = static_cast<PtySession*>(self);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        session->cursorVisible_ = value->boolean != 0;
        break;
    case VTERM_PROP_CURSORSHAPE:
        session->cursorShape_ = value->number;
        break;
    case VTERM_PROP_CURSORBLINK:
        session->cursorBlink_ = value->boolean != 0;
        break;
    case VTERM_PROP_ALTSCREEN:
        session->altScreen_ = value->boolean != 0;
        break;
    default:
        break;
    }
    return 1;
}

int PtySession::OnBell(void* self) {
    ++static_cast<PtySession*>(self)->bells_;
    return 1;
}

void PtySession::OnOutput(const char* bytes, std::size_t len, void* self) {
    auto* session = static_cast<PtySession*>(self);
    // Held replies are gathered in order, which lets a test play a terminal that answers late.
    if (session->holdReplies_) {
        session->heldReplies_.append(bytes, len);
        return;
    }
    while (len > 0) {
        ssize_t n = write(session->master_, bytes, len);
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
}

void PtySession::Reap(bool block) {
    // After the child is collected its pid may belong to another process, so it is not waited for
    // again.
    if (pid_ <= 0 || reaped_) return;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // A non-blocking wait gives 0 while the child still runs, and the recorded exit stays
    // untouched.
    if (done != pid_) return;
    reaped_ = true;
    if (WIFEXITED(status)) {
        exit_.Exited = true;
        exit_.Code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit_.Signaled = true;
        exit_.Signal = WTERMSIG(status);
    }
}

bool PtySession::Running() {
    Reap(false);
    return pid_ > 0 && !reaped_;
}

void PtySession::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        // A full input queue may mean that the program is itself stuck writing output. Pumping
        // frees it to read again, and the loop then resumes with the bytes still unsent.
        if (n < 0 && errno == EAGAIN) {
            Pump(10);  // the program is not reading yet; keep its output flowing
            continue;
        }
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtySession::HoldReplies(bool hold) {
    // The flag is cleared before the kept bytes are passed on, or OnOutput would store them again.
    holdReplies_ = hold;
    if (hold) return;
    std::string kept;
    kept.swap(heldReplies_);
    OnOutput(kept.data(), kept.size(), this);
}

void PtySession::Signal(int sig) {
    // Running() reaps first, so a signal does not go to a pid that has already been collected.
    if (Running()) kill(pid_, sig);
}

void PtySession::Resize(int cols, int rows) {
    // Output already waiting was drawn for the old size, so it is fed in before the emulator
    // changes.
    Pump(0);
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
    // process group.
    ioctl(master_, TIOCSWINSZ, &size);
}

// Waits up to waitMs for the first byte only, then takes everything available without waiting.
// With 0 it just collects what is there.
void PtySession::Pump(int waitMs) {
    if (master_ < 0) return;
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, waitMs) <= 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        bytesWritten_ += static_cast<std::size_t>(n);
        if (keepOutput_) output_.append(buffer, static_cast<std::size_t>(n));
        Feed(buffer, static_cast<std::size_t>(n));
    }
}

std::size_t PtySession::InputPending() const {
    int pending = 0;
    // Asked on the slave, FIONREAD tells how much input the program has yet to read.
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &pending) != 0) return 0;
    return static_cast<std::size_t>(pending);
}

// Passes output on to libvterm, but writes out the repeat sequence CSI n b as n copies of the last
// character: "-" followed by ESC [ 3 b becomes "----". The parser state lives in members, so a
// sequence or character split between two reads is still put together.
void PtySession::Feed(const char* bytes, std::size_t len) {
    std::string out;
    for (std::size_t i = 0; i < len; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        char c = static_cast<char>(byte);
        switch (feedState_) {
        case FeedState::Ground:
            if (byte == 0x1B) {
                feedState_ = FeedState::Escape;  // held until the next byte shows whether a CSI follows
                break;
            }
            // An ASCII character or a UTF-8 lead byte starts a new glyph to repeat; control bytes
            // leave the last one as it was.
            if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xC0) {
                lastGlyph_.assign(1, c);
            } else if (byte >= 0x80) {
                lastGlyph_ += c;  // continues a UTF-8 character
            }
            out += c;
            break;
        case FeedState::Escape:
            if (byte == '[') {
                feedState_ = FeedState::Csi;
                csi_.clear();
                break;
            }
            out += '\x1b';
            // In a run of two escapes the first is passed on and the second is held in its place.
            if (byte == 0x1B) break;
            out += c;
            // In ESC ( B the "(" is an intermediate byte, so the B belongs to the sequence and
            // must not become the last glyph.
            feedState_ = byte >= 0x20 && byte <= 0x2F ? FeedState::EscapeTail : FeedState::Ground;
            break;
        case FeedState::EscapeTail:  // intermediates, then the final byte
            out += c;
            if (byte < 0x20 || byte > 0x2F) feedState_ = FeedState::Ground;
            break;
        case FeedState::Csi:
            if (byte < 0x40 || byte > 0x7E) {
                csi_ += c;
                break;
            }
            feedState_ = FeedState::Ground;
            // Only plain digits or nothing count as a repeat, and nothing means 1. Every other
            // sequence is passed on unchanged.
            if (byte == 'b' && csi_.find_first_not_of("0123456789") == std::string::npos) {
                int count = csi_.empty() ? 1 : std::atoi(csi_.c_str());
                // The cap keeps a huge count from filling memory.
                for (int k = 0; k < count && k < 10000; ++k) out += lastGlyph_;
            } else {
                out += "\x1b[";
                out += csi_;
                out += c;
            }
            break;
        }
    }
    vterm_input_write(vt_, out.data(), out.size());
}

bool PtySession::WaitFor(const std::function<bool(PtySession&)>& done, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    for (;;) {
        Pump(0);
        // The condition is tested before the deadline, so even a timeout of 0 gives it one chance
        // on fresh output.
        if (done(*this)) return true;
        if (!Running()) {
            Pump(20);  // what the program wrote just before it ended
            return done(*this);
        }
        long long left = deadline - NowMs();
        if (left <= 0) return false;
        // Short slices let the loop notice an exit or a condition that does not depend on new
        // output.
        Pump(static_cast<int>(left < 20 ? left : 20));
    }
}

bool PtySession::WaitForText(std::string_view text, int timeoutMs) {
    return WaitFor([text](PtySession& s) { return s.Contains(text); }, timeoutMs);
}

bool PtySession::WaitStable(int quietMs, int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    std::size_t seen = bytesWritten_;
    long long lastChange = NowMs();
    for (;;) {
        Pump(10);
        long long now = NowMs();
        // Quiet is judged by bytes received, not by the picture: a redraw that changes no cell
        // still restarts the period.
        if (bytesWritten_ != seen) {
            seen = bytesWritten_;
            lastChange = now;
        } else if (now - lastChange >= quietMs) {
            return true;
        }
        if (now >= deadline) return false;
    }
}

PtyExit PtySession::WaitExit(int timeoutMs) {
    long long deadline = NowMs() + timeoutMs;
    while (Running()) {
        if (NowMs() >= deadline) {
            PtyExit pending = exit_;
            // The mark goes on a copy, so a later WaitExit can still report the real exit.
            pending.TimedOut = true;
            return pending;
        }
        // Pumping while waiting keeps a program with much to write from blocking before it can
        // end.
        Pump(10);
    }
    // Drain what is still buffered in the pty.
    std::size_t before;
    // Reading goes on until one 20 ms pump brings nothing more.
    do {
        before = bytesWritten_;
        Pump(20);
    } while (bytesWritten_ != before);
    return exit_;
}

std::string PtySession::RowText(int y) {
    std::string text;
    for (int x = 1; x <= cols_; ++x) text += Cell(x, y).Glyph;
    return text;
}

std::string PtySession::ScreenText() {
    std::string text;
    for (int y = 1; y <= rows_; ++y) {
        if (y > 1) text += '\n';
        text += RowText(y);
    }
    return text;
}

bool PtySession::Contains(std::string_view text) {
    for (int y = 1; y <= rows_; ++y) {
        // Each row is searched by itself, so text that wraps onto the next row is not found.
        if (RowText(y).find(text) != std::string::npos) return true;
    }
    return false;
}

PtyCell PtySession::Cell(int x, int y) {
    PtyCell result;
    VTermScreenCell cell{};
    VTermPos pos{y - 1, x - 1};
    // A place outside the screen gives a default cell instead of reaching libvterm; column 1 of
    // row 1 is its position 0,0.
    if (x < 1 || y < 1 || x > cols_ || y > rows_ || !vterm_screen_get_cell(screen_, pos, &cell)) return result;
    result.Glyph = GlyphOf(cell);
    result.Fg = ColourIndex(cell.fg, true);
    result.Bg = ColourIndex(cell.bg, false);
    result.Bold = cell.attrs.bold != 0;
    result.Reverse = cell.attrs.reverse != 0;
    result.Underline = cell.attrs.underline != 0;
    return result;
}

PtyCursor PtySession::Cursor() {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    PtyCursor cursor;
    cursor.X = pos.col + 1;
    cursor.Y = pos.row + 1;
    cursor.Visible = cursorVisible_;
    cursor.Shape = cursorShape_;
    cursor.Blink = cursorBlink_;
    return cursor;
}

termios PtySession::TermiosNow() const {
    termios now{};
    // Without a terminal the result stays all zero.
    if (slave_ >= 0) tcgetattr(slave_, &now);
    return now;
}

std::string PtySession::Describe() {
    std::string text = "screen " + std::to_string(cols_) + "x" + std::to_string(rows_) + ":\n";
    for (int y = 1; y <= rows_; ++y) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", y);
        text += label + RowText(y) + "|\n";
    }
    PtyCursor cursor = Cursor();
    text += "cursor at " + std::to_string(cursor.X) + "," + std::to_string(cursor.Y) +
            (cursor.Visible ? " visible" : " hidden") + ", shape " + std::to_string(cursor.Shape) + "\n";
    text += "bytes written " + std::to_string(bytesWritten_) + "; ";
    // Running() comes first because it collects a finished child and so fills in the exit_ that
    // the next branches read.
    if (Running()) {
        text += "still running";
    } else if (exit_.Exited) {
        text += "exited with " + std::to_string(exit_.Code);
    } else if (exit_.Signaled) {
        text += "killed by signal " + std::to_string(exit_.Signal);
    } else {
        text += "not started";
    }
    return text;
}

// Fields are compared one by one, since comparing whole structures would include padding. Line
// speeds are left out of the comparison.
bool SameTermModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
