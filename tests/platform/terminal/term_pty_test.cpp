// The terminal backend in a real pseudo-terminal: handing it to a child
// program and taking it back, input read while the program writes, and a
// stop signal while the program is busy. Each case runs in a forked process
// whose controlling terminal is the pty; its exit code names the first check
// that failed.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/break.h"
#include "platform/console/console.h"
#include "platform/terminal/terminal.h"
#include "platform/process/terminate.h"

namespace {

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// In the child: the write end of a pipe on which it tells the parent to type.
int readyFd = -1;

void TellParentToType() {
    char byte = 1;
    if (write(readyFd, &byte, 1) != 1) _exit(90);
}

struct PtyEnd {
    int Status = 0;
    bool ModesRestored = false;  // the pty's modes after the child are those before it
};

// Runs body in a child on a new 80x25 pty. The parent drains the output so the
// child never blocks on a full pty, types the input once the child asks, and
// kills a child that hangs.
PtyEnd RunOnPty(void (*body)(), const std::string& typed = "") {
    PtyEnd end;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int ready[2];
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || pipe(ready) != 0) {
        ADD_FAILURE() << "no pty";
        return end;
    }
    termios before{};
    tcgetattr(slave, &before);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(ready[0]);
        readyFd = ready[1];
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        setenv("TERM", "xterm-256color", 1);
        body();
        _exit(91);
    }
    close(ready[1]);
    char buffer[4096];
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (pid > 0 && waitpid(pid, &end.Status, WNOHANG) == 0) {
        pollfd fds[2] = {{master, POLLIN, 0}, {ready[0], POLLIN, 0}};
        poll(fds, 2, 10);
        if ((fds[0].revents & POLLIN) != 0 && read(master, buffer, sizeof buffer) < 0) usleep(1000);
        if ((fds[1].revents & POLLIN) != 0 && read(ready[0], buffer, 1) == 1) {
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
                ADD_FAILURE() << "typing failed";
            }
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > 20) kill(pid, SIGKILL);  // only a hung child gets here
    }
    termios after{};
    tcgetattr(slave, &after);
    end.ModesRestored = SameModes(before, after);
    close(ready[0]);
    close(master);
    close(slave);
    return end;
}

void ExpectExit(const PtyEnd& end, int code) {
    ASSERT_TRUE(WIFEXITED(end.Status)) << "ended by signal " << WTERMSIG(end.Status);
    EXPECT_EQ(WEXITSTATUS(end.Status), code) << "check " << WEXITSTATUS(end.Status) << " failed";
    EXPECT_TRUE(end.ModesRestored);
}

bool StopIsDefault() {
    struct sigaction current {};
    sigaction(SIGTSTP, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

[[noreturn]] void SuspendAndResume() {
    termios user{};
    tcgetattr(STDIN_FILENO, &user);
    ConInitWith(TerminalStart().Backend);
    ConWrite("screen");
    termios now{};
    tcgetattr(STDIN_FILENO, &now);
    if ((now.c_lflag & (ICANON | ECHO | ISIG)) != 0) _exit(10);  // the program's own raw mode

    ConBackend()->HandToChild();
    tcgetattr(STDIN_FILENO, &now);
    if (!SameModes(now, user)) _exit(11);
    if (!StopIsDefault()) _exit(12);
    raise(SIGINT);  // what a Ctrl-C typed for the child does to dosfm
    if (BreakRequested == 0) _exit(13);

    ConBackend()->TakeBackFromChild();
    if (BreakRequested != 0) _exit(14);
    tcgetattr(STDIN_FILENO, &now);
    if ((now.c_lflag & (ICANON | ECHO | ISIG)) != 0) _exit(15);
    if (StopIsDefault()) _exit(16);  // the stop handler is back

    TerminalRestore();
    tcgetattr(STDIN_FILENO, &now);
    if (!SameModes(now, user)) _exit(17);
    _exit(0);
}

TEST(TermPty, SuspendGivesTheUserModesToTheChildAndResumeTakesTheTerminalBack) {
    ExpectExit(RunOnPty(SuspendAndResume), 0);
}

// Keys typed ahead of a Ctrl-C, all waiting unread while the program writes.
constexpr const char* TypedAheadOfBreak = "1\x1b[A2\x03";

[[noreturn]] void BreakTypedWhileWriting() {
    ConInitWith(TerminalStart().Backend);
    ConWrite("busy");
    TellParentToType();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 10000) != 1) _exit(10);
    ConFlush();  // output shows the screen, and takes in what was typed
    if (BreakRequested == 0) _exit(11);
    ConsoleBackend* keys = ConBackend();
    PcKey key = keys->TakeKey();
    if (key.Ch != '1') _exit(12);
    key = keys->TakeKey();
    if (key.Ch != 0 || key.Scan != PcScanUp) _exit(13);
    key = keys->TakeKey();
    if (key.Ch != '2') _exit(14);
    SysSetTerminateHandler([](int code) { _exit(code); });
    ConWrite("more");  // the next output acts on the break: exit code 255
    _exit(15);
}

TEST(TermPty, ACtrlCTypedWhileTheProgramWritesEndsItAtTheNextOutput) {
    ExpectExit(RunOnPty(BreakTypedWhileWriting, TypedAheadOfBreak), 255);
}

int stopSignal = 0;

// The signal comes while the program is not in its key wait: the handler ends
// the process itself and must not run the exit hooks or atexit handlers.
[[noreturn]] void StopSignalWhileBusy() {
    ConInitWith(TerminalStart().Backend);
    ConWrite("busy");
    SysAddExitHook([] { _exit(20); });
    std::atexit([] { _exit(21); });
    raise(stopSignal);
    _exit(22);
}

TEST(TermPty, AStopSignalWhileBusyPutsTheTerminalBackAndLeavesAtOnce) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        stopSignal = sig;
        ExpectExit(RunOnPty(StopSignalWhileBusy), 128 + sig);
    }
}

}  // namespace
