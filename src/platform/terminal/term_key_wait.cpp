#include "platform/process/break.h"
#include "platform/process/terminate.h"
#include "platform/terminal/term_backend.h"
#include "platform/terminal/term_signals.h"

void Terminal::ActOnSignals() {
    if (TermEndSignal != 0) SysTerminate(TermEndExitCode(TermEndSignal));
    if (TermSuspendPending != 0) StopAsJob();
    if (TermContinued != 0) ResumeAfterContinue();
    if (TermResizePending != 0 && Active()) Redraw();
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

void Terminal::ReadInput() {
    int read = keyboard_.Read(TermNowMs());
    if (read < 0) SysTerminate(TermEndExitCode(SIGHUP));  // the terminal is gone
    if (read > 0) NoteInputChange();
}

// One round of input: what is there, a lone Esc whose time ran out, and with
// block a wait for input, a signal or the end of the Esc wait. True when a key
// is queued. Without block the input that presenting took in (at most 20 ms
// ago) is enough, so a look after every character written costs no system
// call; only a lone Esc whose time ran out is looked at.
bool Terminal::WaitForInput(bool block) {
    ActOnSignals();
    if (block) ReadInput();
    if (keyboard_.HasKey()) return true;
    if (!block && !keyboard_.Pending()) return false;
    long long now = TermNowMs();
    int timeout = keyboard_.WaitLimitMs(now);
    if (timeout == 0) {
        keyboard_.Expire(now);
        return keyboard_.HasKey();
    }
    if (!block || BreakRequested != 0) return false;
    TermKeyboard::Poll(timeout);
    ActOnSignals();
    ReadInput();
    return keyboard_.HasKey();
}

// The console has shown the screen before it polls idly.
bool Terminal::KeyReady(bool mayBlock) {
    if (keyboard_.HasKey()) return true;
    if (!Active()) return false;
    for (;;) {
        if (WaitForInput(mayBlock)) return true;
        // Woken without a key: by a signal, or only the Esc wait ran out.
        if (!mayBlock || BreakRequested != 0 || !keyboard_.Pending()) return false;
    }
}

PcKey Terminal::TakeKey() {
    while (!keyboard_.HasKey()) {
        if (KeyReady(true)) break;
        if (BreakRequested != 0) return PcKey{3, 0};  // the console acts on the break
    }
    return keyboard_.Take();
}
