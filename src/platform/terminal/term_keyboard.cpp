/*
 * Turns bytes from standard input into a ring of typed keys and a few flags. Read passes each
 * chunk through Feed to the decoder, and TakeEvents sorts the events that come back; Expire joins
 * the same path when only time has passed. Poll does the waiting and leaves the object's state
 * alone.
 */
#include "platform/terminal/term_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/break.h"
#include "platform/terminal/term_signals.h"

namespace {

constexpr std::uint8_t CtrlZ = 0x1A;

}  // namespace

void TermKeyboard::TakeEvents(const TermEvents& events) {
    for (int i = 0; i < events.Count; ++i) {
        const TermEvent& event = events.Event[i];
        switch (event.Kind) {
        case TermEventKind::Break:
            BreakRequested = 1;
            break;
        case TermEventKind::CursorStyle:
            style_ = event.Style;
            break;
        case TermEventKind::DeviceAttributes:
            attributesCame_ = true;
            break;
        case TermEventKind::Key:
            if (event.Key.Ch == CtrlZ && event.Key.Scan == 0) {
                TermRequestSuspend();  // as the terminal itself would stop a job
            } else if (count_ < QueueSize) {
                // With head_ at 250 and 10 keys waiting, the next goes to slot 260 % 256 = 4.
                queue_[(head_ + count_) % QueueSize] = event.Key;
                ++count_;
            }
            break;
        }
    }
}

void TermKeyboard::Feed(const std::uint8_t* bytes, int count, long long nowMs) {
    for (int i = 0; i < count; ++i) TakeEvents(decoder_.Feed(bytes[i], nowMs));
}

void TermKeyboard::Expire(long long nowMs) {
    TakeEvents(decoder_.Expire(nowMs));
}

int TermKeyboard::Read(long long nowMs) {
    constexpr int Chunk = 64;
    int total = 0;
    // Room for all the events a full chunk can give is required first, so no key read here is
    // dropped.
    while (count_ + Chunk * TermEventsPerByte <= QueueSize) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) break;
        std::uint8_t bytes[Chunk];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        // End of file counts too, even after earlier rounds read bytes.
        if (n <= 0) return -1;
        Feed(bytes, static_cast<int>(n), nowMs);
        total += static_cast<int>(n);
    }
    return total;
}

bool TermKeyboard::Poll(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {TermWakeFd(), POLLIN, 0}};
    TermWaiting = 1;
    // An end signal already noted skips the wait.
    int ready = TermEndSignal != 0 ? 0 : poll(fds, 2, timeoutMs);
    TermWaiting = 0;
    if (ready <= 0) return false;
    // Left undrained, the descriptor would end the next poll at once.
    if ((fds[1].revents & POLLIN) != 0) TermDrainWake();
    return (fds[0].revents & POLLIN) != 0;
}

// Needs HasKey() to be true: an empty queue would take count_ to -1.
PcKey TermKeyboard::Take() {
    PcKey key = queue_[head_];
    head_ = (head_ + 1) % QueueSize;
    --count_;
    return key;
}
