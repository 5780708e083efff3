// The harness itself, driven with the shell: what a program writes is read
// back as text, colours and cursor; keys reach it; exits and signals are told
// apart; the terminal's modes stay readable after the end.

#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/support/pty_session.h"

namespace {

// The script is a single argument to sh -c. A doubled backslash in a C++ literal reaches printf as
// one, and printf turns \033 into the escape byte.
PtyOptions Shell(const std::string& script) {
    PtyOptions options;
    options.Program = "/bin/sh";
    options.Args = {"-c", script};
    return options;
}

TEST(PtySession, ReadsTextColoursAndCursorBack) {
    PtySession pty(Shell("printf 'ab\\033[34;47mC\\033[0m\\033[1;7mD\\033[0m \\342\\224\\200\\033[3;5H\\033[?25l'; "
                         "sleep 5"));
    // Hiding the cursor is the last thing the script writes, so once it is seen all the earlier
    // output has been read.
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Cursor().Visible; })) << pty.Describe();
    // Nine bytes, not nine columns: the line glyph alone takes three.
    EXPECT_EQ(pty.RowText(1).substr(0, 9), "abCD \xE2\x94\x80 ");
    // SGR 34 and 47 come back as colours 4 and 7; -1 is a cell whose colour was never set.
    EXPECT_EQ(pty.Cell(3, 1).Fg, 4);
    EXPECT_EQ(pty.Cell(3, 1).Bg, 7);
    EXPECT_EQ(pty.Cell(1, 1).Fg, -1);
    EXPECT_TRUE(pty.Cell(4, 1).Bold);
    EXPECT_TRUE(pty.Cell(4, 1).Reverse);
    // The escape sequence 3;5H gives the row first, hence X 5 and Y 3.
    EXPECT_EQ(pty.Cursor().X, 5);
    EXPECT_EQ(pty.Cursor().Y, 3);
    EXPECT_GT(pty.BytesWritten(), 20u);
}

TEST(PtySession, RepeatsTheLastCharacterUpToTheLastColumn) {
    PtySession pty(Shell("printf '\\033(BA\\033[3b|\\033[5;1H*\\033[78b\\033[?7l#\\033[?7h\\033[1;1H'; sleep 5"));
    ASSERT_TRUE(pty.WaitForText("#")) << pty.Describe();
    EXPECT_EQ(pty.RowText(1).substr(0, 6), "AAAA| ");
    // One star and 78 repeats fill columns 1 to 79. With wrapping off, # lands in column 80 and
    // row 6 stays blank.
    EXPECT_EQ(pty.RowText(5), std::string(79, '*') + "#") << pty.Describe();
    EXPECT_EQ(pty.RowText(6), std::string(80, ' '));
}

TEST(PtySession, SendsInputAndReportsTheExitCode) {
    PtySession pty(Shell("read line; echo \"got $line\"; exit 7"));
    pty.Send("hello");
    pty.Send(PtyKeys::Enter);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited);
    EXPECT_EQ(end.Code, 7);
    EXPECT_TRUE(pty.Contains("got hello")) << pty.Describe();
}

TEST(PtySession, ReportsDeathBySignalAndTimesOutAWait) {
    PtySession pty(Shell("sleep 10"));
    EXPECT_FALSE(pty.WaitForText("never shown", 100));
    pty.Signal(SIGKILL);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Signaled);
    EXPECT_EQ(end.Signal, SIGKILL);
}

TEST(PtySession, ResizeReachesTheProgram) {
    // The trap is set before "ready" is printed, since a WINCH without a trap is ignored. The
    // shell runs a trap only between commands, so the sleeps are short. stty prints rows before
    // columns.
    PtySession pty(Shell("trap 'echo size $(stty size)' WINCH; echo ready; while :; do sleep 0.05; done"));
    ASSERT_TRUE(pty.WaitForText("ready")) << pty.Describe();
    pty.Resize(60, 20);
    EXPECT_TRUE(pty.WaitForText("size 20 60")) << pty.Describe();
    EXPECT_EQ(pty.Cols(), 60);
}

TEST(PtySession, TermiosStayReadableAfterTheEnd) {
    PtySession pty(Shell("stty raw -echo; exit 0"));
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited);
    termios now = pty.TermiosNow();
    EXPECT_FALSE(SameTermModes(now, pty.TermiosAtStart()));
    EXPECT_EQ(now.c_lflag & ECHO, 0u);
    // Echo was on at the start, so finding it off above is the script's doing.
    EXPECT_NE(pty.TermiosAtStart().c_lflag & ECHO, 0u);
}

}  // namespace
