// Handing the terminal to a child program and taking it back, in a real
// pseudo-terminal: the user's modes while the child runs, a Ctrl-C meant for
// the child forgotten afterwards, and job control left to the child's job.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/break.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace {

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool StopIsDefault() {
    struct sigaction current {};
    sigaction(SIGTSTP, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// Runs in the forked process, on the pty; the exit code names the first check that failed.
[[noreturn]] void SuspendAndResume() {
    termios user{};
    tcgetattr(STDIN_FILENO, &user);
    ConInit();
    ConWrite("screen");
    termios now{};
    tcgetattr(STDIN_FILENO, &now);
    if ((now.c_lflag & (ICANON | ECHO | ISIG)) != 0) _exit(10);  // the program's own raw mode

    TerminalSuspend();
    tcgetattr(STDIN_FILENO, &now);
    if (!SameModes(now, user)) _exit(11);
    if (!StopIsDefault()) _exit(12);
    raise(SIGINT);  // what a Ctrl-C typed for the child does to dosfm
    if (BreakRequested == 0) _exit(13);

    TerminalResume();
    if (BreakRequested != 0) _exit(14);
    tcgetattr(STDIN_FILENO, &now);
    if ((now.c_lflag & (ICANON | ECHO | ISIG)) != 0) _exit(15);
    if (StopIsDefault()) _exit(16);  // curses' stop handler is back

    TerminalRestore();
    tcgetattr(STDIN_FILENO, &now);
    if (!SameModes(now, user)) _exit(17);
    _exit(0);
}

TEST(TermSuspend, GivesTheUserModesToTheChildAndTakesTheTerminalBack) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        setenv("TERM", "xterm-256color", 1);
        SuspendAndResume();
    }
    close(slave);
    // Drain what the program draws so that it never blocks on a full pty.
    char buffer[4096];
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (read(master, buffer, sizeof buffer) < 0) usleep(1000);
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

}  // namespace
