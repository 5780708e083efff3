// The default 80x24 terminal: dosfm runs there as on 80x25 and shows rows 1
// to 24 of the PC screen, leaving out row 25 (the command window's lower
// frame) until the terminal grows.

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

class ShortTerminalE2E : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no session starts without its
    // directory.
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("ALPHA.TXT", "a\n");
        drive.File("BETA.TXT", "b\n");
        drive.File("GAMMA.TXT", "c\n");
    }

    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        // Only the height is changed; each caller gets its own copy and may lower it further.
        options.Rows = 24;
        return options;
    }

    // Rows 20 to 24 as the command window shows them on its first 24 rows.
    static void ExpectCommandWindowRows(PtySession& pty) {
        // 35 stars, the 10 characters of the title and 35 stars make the 80 columns.
        EXPECT_EQ(pty.RowText(20), std::string(35, '*') + " COMMANDS " + std::string(35, '*')) << pty.Describe();
        for (int y = 21; y <= 24; ++y) {
            // Row 21 shows HelpLines[0] and row 24 HelpLines[3]. Each is padded to 78 columns
            // between two stars, so a help line must not be longer than 78: the unsigned
            // subtraction would wrap.
            std::string line = HelpLines[y - 21];
            EXPECT_EQ(pty.RowText(y), "*" + line + std::string(78 - line.size(), ' ') + "*") << pty.Describe();
        }
    }

    // The listing's first row: nothing has scrolled the terminal up.
    static void ExpectListingOnTop(PtySession& pty) {
        EXPECT_EQ(pty.RowText(1).substr(0, 9), "ALPHA.TXT") << pty.Describe();
    }

    // Owned by the fixture, which gtest makes anew for each test; the session is a local of the
    // test body and so is gone before the directory object is.
    DriveDir drive{"short"};
};

TEST_F(ShortTerminalE2E, RunsOn80x24WithRow25LeftOutUntilTheTerminalGrows) {
    PtySession pty(Options());
    // A visible cursor and the frame's plus signs mark the question.
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Cursor().Visible && s.Contains("+++"); }) &&
                WaitForIdle(pty))
        << pty.Describe();
    EXPECT_FALSE(pty.Contains("dosfm needs")) << pty.Describe();
    // The first question in the prompt window, rows 4 to 21.
    EXPECT_EQ(pty.RowText(4), std::string(80, '+')) << pty.Describe();
    EXPECT_EQ(pty.RowText(21), std::string(80, '+')) << pty.Describe();
    EXPECT_NE(pty.RowText(5).find("Please enter directory or path:"), std::string::npos) << pty.Describe();
    EXPECT_EQ(pty.Cursor().Y, 5);
    // The prompt window covers rows 20 and 21, so the helper for the command window can't be used
    // yet: only HelpLines[1] to [3] show, on rows 22 to 24.
    for (int y = 22; y <= 24; ++y) {
        std::string line = HelpLines[y - 21];
        EXPECT_EQ(pty.RowText(y), "*" + line + std::string(78 - line.size(), ' ') + "*") << pty.Describe();
    }

    pty.Send(PtyKeys::Enter);
    // The hidden cursor tells the listing from the question, where it is shown.
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Cursor().Visible && s.Contains("GAMMA.TXT"); }) &&
                WaitForIdle(pty))
        << pty.Describe();
    ExpectListingOnTop(pty);
    ExpectCommandWindowRows(pty);
    EXPECT_TRUE(Highlighted(pty.Cell(1, 1)));

    // The highlight moves along row 1, from column 1 to column 28. This small update must not
    // scroll the short terminal either.
    pty.Send(PtyKeys::Right);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(28, 1)); }) && WaitForIdle(pty))
        << pty.Describe();
    EXPECT_FALSE(Highlighted(pty.Cell(1, 1)));
    ExpectListingOnTop(pty);
    ExpectCommandWindowRows(pty);

    // Growing brings in row 25 and must keep the rest, including the highlight moved to column 28.
    pty.Resize(80, 25);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.RowText(25) == std::string(80, '*'); }) &&
                WaitForIdle(pty))
        << pty.Describe();
    ExpectListingOnTop(pty);
    ExpectCommandWindowRows(pty);
    EXPECT_TRUE(Highlighted(pty.Cell(28, 1)));

    // Shrinking must drop row 25 at the bottom; if the screen moved up a row instead, ALPHA.TXT
    // would no longer be on row 1.
    pty.Resize(80, 24);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Rows() == 24 && s.Contains("GAMMA.TXT"); }) &&
                WaitForIdle(pty))
        << pty.Describe();
    ExpectListingOnTop(pty);
    ExpectCommandWindowRows(pty);
    EXPECT_TRUE(Highlighted(pty.Cell(28, 1)));
    EXPECT_FALSE(pty.Cursor().Visible);

    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 0);
    // After the end the screen is blank and the cursor, hidden during the listing, is shown again.
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(pty.RowText(y), std::string(80, ' ')) << pty.Describe();
    EXPECT_TRUE(pty.Cursor().Visible);
}

TEST_F(ShortTerminalE2E, BelowTwentyFourRowsTheNoticeStays) {
    PtyOptions options = Options();
    // One row below the smallest height that runs.
    options.Rows = 23;
    PtySession pty(options);
    ASSERT_TRUE(pty.WaitForText("at least 80x24")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("Please enter directory or path:"));
    // The same process must go on to its first question once there is room, with no restart or
    // key.
    pty.Resize(80, 24);
    ASSERT_TRUE(pty.WaitForText("Please enter directory or path:")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("dosfm needs")) << pty.Describe();
}

}  // namespace
