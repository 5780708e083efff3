#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/break.h"
#include "platform/process/terminate.h"
#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_signals.h"

namespace {

constexpr std::uint8_t CtrlZ = 0x1A;

}  // namespace

void Terminal::ActOnSignals() {
    if (TermStopSignal != 0) SysTerminate(TermStopExitCode(TermStopSignal));
    if (TermSuspendPending != 0) StopAsJob();
    if (TermContinued != 0) ResumeAfterContinue();
    if (TermResizePending != 0 && Active()) Resize(true);
}

// In raw mode Ctrl-C is a byte of the input, and output never waits for keys:
// presenting (forced, or at most every 20 ms) also takes in what is waiting,
// so a break typed meanwhile is acted on at the console's next output. Keys
// typed ahead stay queued in order.
void Terminal::PumpInput(bool force) {
    if (!Active()) return;
    long long now = TermNowMs();
    if (!force && now - lastPumpMs_ < TermPresentIntervalMs) return;
    lastPumpMs_ = now;
    ReadInput();
}

bool Terminal::TakeInput(const TermInput* inputs, int count) {
    for (int i = 0; i < count; ++i) {
        if (inputs[i].IsBreak) {
            BreakRequested = 1;
        } else if (inputs[i].Key.Ch == CtrlZ && inputs[i].Key.Scan == 0) {
            TermRequestSuspend();  // as the terminal itself would stop a job
        } else if (queueCount_ < QueueSize) {
            queue_[(queueHead_ + queueCount_) % QueueSize] = inputs[i].Key;
            ++queueCount_;
        }
    }
    return queueCount_ > 0;
}

void Terminal::FeedDecoder(const std::uint8_t* bytes, int count, long long now) {
    for (int i = 0; i < count; ++i) {
        TermInput inputs[TermInputsPerByte];
        int decoded = decoder_.Feed(bytes[i], now, inputs);
        TakeInput(inputs, decoded);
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
        NoteInputChange();
        FeedDecoder(bytes, static_cast<int>(n), TermNowMs());
    }
}

// One round of input: what is there, a lone Esc whose time ran out, and with
// block a wait for input, a signal or the end of the Esc wait. True when a key
// is queued. Without block the input that presenting took in (at most 20 ms
// ago) is enough, so a look after every character written costs no system
// call; only a lone Esc whose time ran out is looked at.
bool Terminal::WaitForInput(bool block) {
    ActOnSignals();
    if (block) ReadInput();
    if (queueCount_ > 0) return true;
    if (!block && !decoder_.Pending()) return false;
    long long now = TermNowMs();
    int timeout = decoder_.WaitLimitMs(now);
    if (timeout == 0) {
        TermInput inputs[TermInputsPerByte];
        int decoded = decoder_.Expire(now, inputs);
        return TakeInput(inputs, decoded);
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
    if (!Active()) return false;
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
