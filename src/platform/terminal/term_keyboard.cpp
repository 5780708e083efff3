#include "platform/terminal/term_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/break.h"
#include "platform/terminal/term_signals.h"

namespace {

constexpr std::uint8_t CtrlZ = 0x1A;

}  // namespace

void TermKeyboard::Queue(const TermInput* inputs, int count) {
    for (int i = 0; i < count; ++i) {
        if (inputs[i].IsBreak) {
            BreakRequested = 1;
        } else if (inputs[i].Key.Ch == CtrlZ && inputs[i].Key.Scan == 0) {
            TermRequestSuspend();  // as the terminal itself would stop a job
        } else if (count_ < QueueSize) {
            queue_[(head_ + count_) % QueueSize] = inputs[i].Key;
            ++count_;
        }
    }
}

void TermKeyboard::Feed(const std::uint8_t* bytes, int count, long long nowMs) {
    for (int i = 0; i < count; ++i) {
        TermInput inputs[TermInputsPerByte];
        int count = decoder_.Feed(bytes[i], nowMs, inputs);
        Queue(inputs, count);
    }
}

void TermKeyboard::Expire(long long nowMs) {
    TermInput inputs[TermInputsPerByte];
    int count = decoder_.Expire(nowMs, inputs);
    Queue(inputs, count);
}

int TermKeyboard::Read(long long nowMs) {
    constexpr int Chunk = 64;
    int total = 0;
    while (count_ + Chunk * TermInputsPerByte <= QueueSize) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) break;
        std::uint8_t bytes[Chunk];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n <= 0) return -1;
        Feed(bytes, static_cast<int>(n), nowMs);
        total += static_cast<int>(n);
    }
    return total;
}

bool TermKeyboard::Poll(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {TermWakeFd(), POLLIN, 0}};
    TermWaiting = 1;
    int ready = TermEndSignal != 0 ? 0 : poll(fds, 2, timeoutMs);
    TermWaiting = 0;
    if (ready <= 0) return false;
    if ((fds[1].revents & POLLIN) != 0) TermDrainWake();
    return (fds[0].revents & POLLIN) != 0;
}

PcKey TermKeyboard::Take() {
    PcKey key = queue_[head_];
    head_ = (head_ + 1) % QueueSize;
    --count_;
    return key;
}
