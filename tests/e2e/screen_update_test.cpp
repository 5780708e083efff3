// Updates sent cell by cell leave the terminal showing exactly what a whole
// new drawing of the screen shows. A driver of the tests' own changes random
// runs of cells through the real terminal (any byte, any attribute, last
// columns and rows, the cursor shown, moved and hidden); after every few
// rounds SIGCONT, which draws the whole screen again, must change no cell;
// after every round a cursor that is shown is on the cell the driver marked.
// In colour, monochrome, eight colours and ASCII, on a short and a wide
// terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/screen_cells.h"
#include "e2e/support/user_steps.h"

namespace {

struct TerminalCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Env;
    int Cols;
    int Rows;
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.Name;
}

class ScreenUpdateE2E : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(ScreenUpdateE2E, EveryUpdateLeavesWhatAWholeDrawingShows) {
    const TerminalCase& c = GetParam();
    PtyOptions options;
    options.Program = DOSFM_SCREEN_DRIVER;
    options.Args = {"20261222"};
    options.Env = c.Env;
    options.Cols = c.Cols;
    options.Rows = c.Rows;
    PtySession pty(options);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.BytesWritten() > 0; }) && WaitForIdle(pty, pty.Pid()))
        << pty.Describe();
    std::mt19937 random(7);
    for (int check = 0; check < 40; ++check) {
        for (int round = 1 + static_cast<int>(random() % 4); round > 0; --round) {
            // A round may change nothing: it is over once the driver has read
            // the key and waits for the next.
            long long readBefore = BytesRead(pty.Pid());
            pty.Send(" ");
            ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return BytesRead(s.Pid()) > readBefore; }) &&
                        WaitForIdle(pty, pty.Pid()))
                << pty.Describe();
            PtyCursor cursor = pty.Cursor();
            ASSERT_TRUE(!cursor.Visible || pty.Cell(cursor.X, cursor.Y).Glyph == "@")
                << "the cursor is not where it belongs\n"
                << pty.Describe();
        }
        ScreenCells sent = TakeScreen(pty);
        std::size_t before = pty.BytesWritten();
        pty.Signal(SIGCONT);
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return s.BytesWritten() > before; }) && WaitForIdle(pty, pty.Pid()))
            << pty.Describe();
        ScreenCells drawn = TakeScreen(pty);
        ASSERT_EQ(ScreenDifference(sent, drawn), "") << "check " << check << "\n" << pty.Describe();
    }
    pty.Send("\x1b");
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0) << pty.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreenUpdateE2E,
    ::testing::Values(TerminalCase{"Colour", {}, 80, 25}, TerminalCase{"Mono", {{"NO_COLOR", "1"}}, 80, 25},
                      TerminalCase{"EightColours", {{"TERM", "xterm"}}, 80, 25},
                      TerminalCase{"Ascii", {{"LC_ALL", "C"}}, 80, 25}, TerminalCase{"Short", {}, 80, 24},
                      TerminalCase{"Wide", {}, 100, 30}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return info.param.Name; });

}  // namespace
