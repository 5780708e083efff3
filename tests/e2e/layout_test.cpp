// The fixed screen layout as a terminal shows it: the prompt window of the
// first question, and once the first listing is drawn, the command window
// uncovered again with its frame, title and help lines.

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// A directory with one file, mapped as drive D: and the program's working
// directory, so that an empty answer to the first question lists it.
class LayoutE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("README.TXT", "hello\n");
    }

    PtyOptions Options() const { return drive.Options(); }

    static std::string Glyph(PtySession& pty, int x, int y) { return pty.Cell(x, y).Glyph; }

    DriveDir drive{"layout"};
};

TEST_F(LayoutE2E, FirstQuestionIsAskedInThePlusFramedPromptWindow) {
    PtySession pty(Options());
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Cursor().Visible && s.Contains("+++"); }) &&
                WaitForIdle(pty))
        << pty.Describe();
    EXPECT_EQ(pty.RowText(4), std::string(80, '+')) << pty.Describe();
    EXPECT_EQ(pty.RowText(21), std::string(80, '+')) << pty.Describe();
    for (int y = 5; y <= 20; ++y) {
        EXPECT_EQ(Glyph(pty, 1, y), "+") << "row " << y;
        EXPECT_EQ(Glyph(pty, 80, y), "+") << "row " << y;
    }
    // The question stands in the text area, which begins at column 2, row 5.
    EXPECT_NE(pty.RowText(5).substr(1, 78), std::string(78, ' ')) << pty.Describe();
    EXPECT_EQ(pty.Cursor().Y, 5) << pty.Describe();
    EXPECT_EQ(pty.RowText(25), std::string(80, '*')) << pty.Describe();
    EXPECT_EQ(pty.RowText(22).substr(1, 78), std::string(HelpLines[1]) + std::string(78 - 48, ' '));
}

TEST_F(LayoutE2E, CommandWindowIsWholeOnceTheFirstListingIsDrawn) {
    PtySession pty(Options());
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Cursor().Visible && s.Contains("+++"); }) &&
                WaitForIdle(pty))
        << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Cursor().Visible && s.Contains("README.TXT"); }) &&
                WaitForIdle(pty))
        << pty.Describe();

    EXPECT_EQ(pty.RowText(20), std::string(35, '*') + " COMMANDS " + std::string(35, '*')) << pty.Describe();
    EXPECT_EQ(pty.RowText(25), std::string(80, '*')) << pty.Describe();
    for (int y = 21; y <= 24; ++y) {
        std::string line = HelpLines[y - 21];
        std::string row = pty.RowText(y);
        EXPECT_EQ(row.substr(0, 1), "*") << "row " << y;
        EXPECT_EQ(row.substr(79, 1), "*") << "row " << y;
        EXPECT_EQ(row.substr(1, 78), line + std::string(78 - line.size(), ' ')) << "row " << y;
    }
    // Nothing of the prompt window is left over the listing.
    for (int y = 1; y <= 19; ++y) EXPECT_EQ(pty.RowText(y).find('+'), std::string::npos) << pty.Describe();
    EXPECT_FALSE(pty.Cursor().Visible);
}

}  // namespace
