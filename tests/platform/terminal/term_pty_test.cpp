// The terminal backend in a real pseudo-terminal: handing it to a child
// program and taking it back, input read while the program writes, and a
// stop signal while the program is busy. Each case runs in a forked process
// whose controlling terminal is the pty; a check that fails there tells the
// parent what it expected and what it saw, and the parent's test says it.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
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

// In the child: the write ends of the pipes on which it tells the parent to
// type, and on which it reports a failed check.
int readyFd = -1;
int reportFd = -1;

// In the child: ends it with 1 after telling the parent what went wrong.
[[noreturn]] void Fail(const std::string& what) {
    ssize_t written = write(reportFd, what.data(), what.size());
    static_cast<void>(written);  // nothing more to be done in a child that failed
    _exit(1);
}

void Check(bool ok, const std::string& expected, const std::string& seen) {
    if (!ok) Fail("expected " + expected + ", saw " + seen);
}

std::string Octal(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", value);
    return text;
}

// The modes that SameModes compares, as text.
std::string Modes(const termios& t) {
    std::string text = "iflag " + Octal(t.c_iflag) + " oflag " + Octal(t.c_oflag) + " lflag " + Octal(t.c_lflag) + " cc";
    for (cc_t c : t.c_cc) text += " " + std::to_string(c);
    return text;
}

std::string RawBits(const termios& t) {
    return "lflag " + Octal(t.c_lflag & (ICANON | ECHO | ISIG)) + " of ICANON|ECHO|ISIG";
}

void TellParentToType() {
    char byte = 1;
    if (write(readyFd, &byte, 1) != 1) Fail("to tell the parent to type; the pipe took nothing");
}

struct PtyEnd {
    int Status = 0;
    bool ModesRestored = false;  // the pty's modes after the child are those before it
    std::string Report;          // what a failed check in the child said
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
    int report[2];
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || pipe(ready) != 0 || pipe(report) != 0) {
        ADD_FAILURE() << "no pty";
        return end;
    }
    termios before{};
    tcgetattr(slave, &before);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(ready[0]);
        close(report[0]);
        readyFd = ready[1];
        reportFd = report[1];
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        setenv("TERM", "xterm-256color", 1);
        body();
    }
    close(ready[1]);
    close(report[1]);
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
    ssize_t n = 0;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0) end.Report.append(buffer, static_cast<std::size_t>(n));
    if (!end.ModesRestored) {
        if (!end.Report.empty()) end.Report += "; ";
        end.Report += "expected the pty's modes back, " + Modes(before) + ", saw " + Modes(after);
    }
    close(report[0]);
    close(ready[0]);
    close(master);
    close(slave);
    return end;
}

void ExpectExit(const PtyEnd& end, int code) {
    ASSERT_TRUE(WIFEXITED(end.Status)) << "ended by signal " << WTERMSIG(end.Status) << "; " << end.Report;
    EXPECT_EQ(WEXITSTATUS(end.Status), code) << end.Report;
    EXPECT_EQ(end.Report, "");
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
    Check((now.c_lflag & (ICANON | ECHO | ISIG)) == 0, "the program's own raw mode after start", RawBits(now));

    ConBackend()->HandToChild();
    tcgetattr(STDIN_FILENO, &now);
    Check(SameModes(now, user), "the user's modes for the child, " + Modes(user), Modes(now));
    Check(StopIsDefault(), "SIGTSTP at its default for the child", "a handler of the program's");
    raise(SIGINT);  // what a Ctrl-C typed for the child does to dosfm
    Check(BreakRequested != 0, "a SIGINT while the child runs noted as a break", "no break");

    ConBackend()->TakeBackFromChild();
    Check(BreakRequested == 0, "the break of the child's time forgotten once the terminal is back",
          "a break still requested");
    tcgetattr(STDIN_FILENO, &now);
    Check((now.c_lflag & (ICANON | ECHO | ISIG)) == 0, "the raw mode again after the child", RawBits(now));
    Check(!StopIsDefault(), "the program's SIGTSTP handler back after the child", "SIGTSTP at its default");

    TerminalRestore();
    tcgetattr(STDIN_FILENO, &now);
    Check(SameModes(now, user), "the user's modes after the restore, " + Modes(user), Modes(now));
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
    Check(poll(&input, 1, 10000) == 1, "the typed keys within 10 s", "no input");
    ConFlush();  // output shows the screen, and takes in what was typed
    Check(BreakRequested != 0, "the Ctrl-C taken in by the output", "no break requested");
    ConsoleBackend* keys = ConBackend();
    // The keys typed before the Ctrl-C, in order: '1', Up, '2'.
    auto key = [](PcKey k) { return "character " + std::to_string(k.Ch) + " scan " + std::to_string(k.Scan); };
    PcKey first = keys->TakeKey();
    Check(first.Ch == '1', "the first key '1'", key(first));
    PcKey second = keys->TakeKey();
    Check(second.Ch == 0 && second.Scan == PcScanUp, "the second key Up (scan 72)", key(second));
    PcKey third = keys->TakeKey();
    Check(third.Ch == '2', "the third key '2'", key(third));
    SysSetTerminateHandler([](int code) { _exit(code); });
    ConWrite("more");  // the next output acts on the break: exit code 255
    Fail("the output after the break to end the program with 255; it went on");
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
    SysAddExitHook([] { Fail("an end without the exit hooks; an exit hook ran"); });
    std::atexit([] { Fail("an end without the atexit handlers; one ran"); });
    raise(stopSignal);
    Fail(std::string("the end of the program at ") + strsignal(stopSignal) + "; it went on");
}

TEST(TermPty, AStopSignalWhileBusyPutsTheTerminalBackAndLeavesAtOnce) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        stopSignal = sig;
        ExpectExit(RunOnPty(StopSignalWhileBusy), 128 + sig);
    }
}

}  // namespace
