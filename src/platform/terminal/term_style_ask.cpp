#include <unistd.h>

#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_signals.h"

namespace {

// The terminal is asked for its cursor style (DECRQSS " q") and then for its
// device attributes (DA1), which every terminal answers: once that answer is
// in, a terminal that said nothing about the style cannot report it.
constexpr char Questions[] = "\x1bP$q q\x1b\\\x1b[c";
// How long the start waits for the attributes, in total.
constexpr int WaitMs = 200;

}  // namespace

// Asks the terminal for its cursor style and waits (at most WaitMs) for the
// device attributes event that closes the answers. What the user typed
// meanwhile is decoded and queued in order, as at any other time. An end
// signal ends the wait early; the key wait acts on it. Returns the style, or
// -1 when the terminal reported none.
int Terminal::ReadCursorStyle() {
    // Written as it is: not a capability string with padding to work out.
    if (write(STDOUT_FILENO, Questions, sizeof Questions - 1) < 0) return -1;
    keyboard_.ForgetReplies();
    long long deadline = TermNowMs() + WaitMs;
    for (long long now = TermNowMs(); !keyboard_.AttributesCame() && now < deadline && TermEndSignal == 0;
         now = TermNowMs()) {
        if (!TermKeyboard::Poll(static_cast<int>(deadline - now))) continue;
        if (keyboard_.Read(TermNowMs()) < 0) break;  // the key wait finds out what became of the terminal
    }
    return keyboard_.ReportedStyle();
}
