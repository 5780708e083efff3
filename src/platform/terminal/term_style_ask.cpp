#include <unistd.h>

#include <cerrno>

#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_cursor_style.h"
#include "platform/terminal/term_signals.h"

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
    long long deadline = TermNowMs() + TermCursorStyleWaitMs;
    for (long long now = TermNowMs(); !filter.Fenced() && now < deadline && TermEndSignal == 0; now = TermNowMs()) {
        if (!TermKeyboard::Poll(static_cast<int>(deadline - now))) continue;
        std::uint8_t bytes[64];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // the key wait finds out what became of the terminal
        now = TermNowMs();
        for (ssize_t i = 0; i < n; ++i) keyboard_.Feed(typed, filter.Feed(bytes[i], typed), now);
    }
    keyboard_.Feed(typed, filter.Finish(typed), TermNowMs());
    return filter.Style();
}
