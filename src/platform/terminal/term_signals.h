#pragma once
// Only the terminal's own files use this.
//
// The signals the terminal acts on. Handlers only set flags and write a byte
// to a pipe that the key wait polls beside standard input, so a blocked wait
// wakes at once:
//   SIGINT           Ctrl-Break: sets BreakRequested
//   SIGWINCH         the window size changed
//   SIGTSTP          stop as a job (as Ctrl-Z does): acted on at the next key
//                    wait or output, which gives the user's terminal back
//                    first; while a child program has the terminal the default
//                    action stops dosfm with it
//   SIGCONT          going on after any stop: the screen is drawn again
//   SIGTERM, SIGHUP  end the program with exit code 128 + signal; acted on in
//                    the key wait when it is blocked (a normal exit), else at
//                    once inside the handler: the terminal is put back with
//                    async-signal-safe calls only, the signal-safe exit hooks
//                    run (a copy's half-written target is removed) and the
//                    process leaves with _exit, running no other exit hooks or
//                    handlers
//   every other signal whose default action ends the process (faults, abort,
//   quit, broken pipe, user, timer, limit, power, I/O and real-time signals)
//                    the signal-safe exit hooks run and the terminal is put
//                    back, then the signal is raised again
//                    with its default action
// Left alone: SIGKILL, which cannot be caught, and SIGXFSZ, which the DOS
// layer ignores so that a write past the file size limit fails instead.

#include <csignal>

// Installs the handlers (once). Returns false when the wake-up pipe cannot be
// made. A handler that ends the process puts the terminal back through
// TerminalRestore, with TermInHandler set so that it does only what is
// async-signal-safe.
bool TermSignalsInstall();

// Ctrl-Z typed: a stop, as SIGTSTP would ask for one.
void TermRequestSuspend();

// The pipe's read end, and emptying it after a wake-up.
int TermWakeFd();
void TermDrainWake();

extern volatile std::sig_atomic_t TermResizePending;
// A stop (SIGTSTP or Ctrl-Z typed) waiting to be acted on.
extern volatile std::sig_atomic_t TermSuspendPending;
// Set by SIGCONT: the terminal may have been used by others meanwhile.
extern volatile std::sig_atomic_t TermContinued;
// SIGTERM or SIGHUP (a signal that ends the program) waiting for the key
// wait to act on it, else 0.
extern volatile std::sig_atomic_t TermEndSignal;
// Set by the key wait around its blocking poll: an end signal then only wakes it.
extern volatile std::sig_atomic_t TermWaiting;

// Set by a handler that ends the process, before it restores the terminal.
extern volatile std::sig_atomic_t TermInHandler;

// Exit code for a program ended by signal sig.
constexpr int TermEndExitCode(int sig) {
    return 128 + sig;
}
