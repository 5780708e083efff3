#include "platform/terminal/term_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/process/break.h"
#include "platform/process/terminate.h"
#include "platform/terminal/terminal.h"

volatile std::sig_atomic_t TermResizePending = 0;
volatile std::sig_atomic_t TermSuspendPending = 0;
volatile std::sig_atomic_t TermContinued = 0;
volatile std::sig_atomic_t TermEndSignal = 0;
volatile std::sig_atomic_t TermWaiting = 0;
volatile std::sig_atomic_t TermInHandler = 0;

namespace {

int wakePipe[2] = {-1, -1};

void Wake() {
    int saved = errno;
    char byte = 1;
    if (write(wakePipe[1], &byte, 1) < 0) {
        // The pipe is full: a wake-up is already waiting.
    }
    errno = saved;
}

void OnInterrupt(int) {
    BreakRequested = 1;
    Wake();
}

void OnResize(int) {
    TermResizePending = 1;
    Wake();
}

void OnSuspend(int) {
    TermSuspendPending = 1;
    Wake();
}

void OnContinue(int) {
    TermContinued = 1;
    Wake();
}

void OnEnd(int sig) {
    if (TermWaiting != 0) {
        TermEndSignal = sig;
        Wake();
        return;
    }
    // Busy elsewhere (a long operation, a child program): end now. The
    // interrupted code may hold any lock (inside malloc, stdio), so nothing
    // but the prepared restore, the signal-safe exit hooks (a copy's target
    // removed) and _exit: no other exit hooks, no atexit handlers.
    SysRunSignalSafeExitHooks();
    TermInHandler = 1;
    TerminalRestore();
    _exit(TermEndExitCode(sig));
}

void OnFatal(int sig) {
    SysRunSignalSafeExitHooks();
    TermInHandler = 1;
    TerminalRestore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

}  // namespace

bool TermSignalsInstall() {
    if (wakePipe[0] >= 0) return true;
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return false;
    }
    Install(SIGINT, OnInterrupt);
    Install(SIGWINCH, OnResize);
    Install(SIGTSTP, OnSuspend);
    Install(SIGCONT, OnContinue);
    Install(SIGTERM, OnEnd);
    Install(SIGHUP, OnEnd);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGXCPU, SIGUSR1, SIGUSR2,
                    SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGPIPE}) {
        Install(sig, OnFatal);
    }
#ifdef SIGSTKFLT
    Install(SIGSTKFLT, OnFatal);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnFatal);
    return true;
}

void TermRequestSuspend() {
    OnSuspend(SIGTSTP);
}

int TermWakeFd() {
    return wakePipe[0];
}

void TermDrainWake() {
    char buffer[64];
    while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}
