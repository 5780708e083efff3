// Where the user is, shown outside the PC screen: the terminal's title names
// the listed path and is put back at the end, and a terminal taller than 26
// rows shows a status line on row 27, row 26 blank. On 80x25 nothing is
// sent below the PC screen, and resizing shows or hides the status line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// Rows count from 1. Row 27 exists only on terminals of 27 rows or more, so the tests read it only
// on those sizes.
constexpr int StatusRow = 27;

// Control sequences that push the window title on the terminal's own title stack and pop it again,
// so the old title never has to be read.
const std::string SaveTitle = "\x1b[22;2t";
const std::string RestoreTitle = "\x1b[23;2t";

std::string Title(const std::string& text) {
    return "\x1b]2;" + text + "\x07";
}

// On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
// erased and "" comes back.
std::string Trimmed(std::string row) {
    return row.erase(row.find_last_not_of(' ') + 1);
}

// D: holds three entries and BIG, a directory of 250 files: more than the
// 200 that the listing shows.
class WhereE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "a\n");
        drive.File("b.txt", "b\n");
        drive.Dir("big");
        // With "." and ".." these make the 252 entries that the status line counts.
        for (int i = 0; i < 250; ++i) drive.File("big/f" + std::to_string(i) + ".txt", "");
    }

    PtyOptions Options(int cols, int rows) const {
        PtyOptions options = drive.Options();
        options.Cols = cols;
        options.Rows = rows;
        // The tests search the raw bytes sent, since titles and cursor moves cannot be read from
        // the screen's cells.
        options.KeepOutput = true;
        return options;
    }

    DriveDir drive{"where"};
};

TEST_F(WhereE2E, TheTitleNamesEachListingAndIsPutBackAtTheEnd) {
    PtySession pty(Options(80, 25));
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "BIG")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    // The program has to end before the output is searched, because the title is put back only
    // then.
    ASSERT_TRUE(EndWithEsc(pty)) << pty.Describe();

    const std::string& out = pty.Output();
    std::size_t saved = out.find(SaveTitle);
    std::size_t root = out.find(Title("dosfm D:\\"));
    std::size_t big = out.find(Title("dosfm D:\\BIG\\"));
    // Searching from the end finds the last restore, so the order check below puts it after the
    // title of the last listing.
    std::size_t restored = out.rfind(RestoreTitle);
    ASSERT_NE(saved, std::string::npos) << "the user's title is not saved";
    ASSERT_NE(root, std::string::npos);
    ASSERT_NE(big, std::string::npos);
    ASSERT_NE(restored, std::string::npos) << "the user's title is not put back";
    EXPECT_LT(saved, root);
    EXPECT_LT(root, big);
    EXPECT_LT(big, restored);
    EXPECT_EQ(out.find(SaveTitle, saved + 1), std::string::npos) << "saved twice";
    // The search starts one byte past the BIG title, which itself begins with this prefix.
    EXPECT_EQ(out.find("\x1b]2;", big + 1), std::string::npos) << "a title after the last listing";
}

TEST_F(WhereE2E, TheTitleIsPutBackAfterABreakAndLeftAloneWhereItCannotBe) {
    {
        PtySession pty(Options(80, 25));
        ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
        pty.Send(PtyKeys::CtrlC);
        ASSERT_TRUE(pty.WaitExit().Exited) << pty.Describe();
        const std::string& out = pty.Output();
        EXPECT_LT(out.find(Title("dosfm D:\\")), out.rfind(RestoreTitle)) << "not put back after Ctrl-C";
    }
    // A terminal type that keeps no titles gets none.
    PtyOptions options = Options(80, 25);
    options.Env.emplace_back("TERM", "vt220");
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    ASSERT_TRUE(EndWithEsc(pty)) << pty.Describe();
    // This prefix opens any operating system command, not just a title. Saving and restoring are
    // sequences of another kind and need their own searches.
    EXPECT_EQ(pty.Output().find("\x1b]"), std::string::npos);
    EXPECT_EQ(pty.Output().find(SaveTitle), std::string::npos);
    EXPECT_EQ(pty.Output().find(RestoreTitle), std::string::npos);
}

TEST_F(WhereE2E, AStatusLineBelowTheScreenOnATallTerminal) {
    PtySession pty(Options(120, 40));
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    EXPECT_EQ(Trimmed(pty.RowText(26)), "") << pty.Describe();
    EXPECT_EQ(Trimmed(pty.RowText(StatusRow)), "D:\\") << pty.Describe();
    for (int y = StatusRow + 1; y <= 40; ++y) EXPECT_EQ(Trimmed(pty.RowText(y)), "") << y;
    // Outside the PC screen every cell has the terminal's own colours, the
    // status line's included: on a terminal whose background is not black,
    // nothing there is painted black.
    for (int y = 1; y <= 40; ++y) {
        for (int x = y <= 25 ? 81 : 1; x <= 120; ++x) {
            PtyCell cell = pty.Cell(x, y);
            ASSERT_TRUE(cell.Fg == -1 && cell.Bg == -1 && !cell.Reverse && !cell.Bold && !cell.Underline)
                << "painted at column " << x << ", row " << y << "\n" << pty.Describe();
        }
    }

    // More entries than the listing holds, and a default directory that is another.
    ASSERT_TRUE(SelectEntry(pty, "BIG")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.RowText(StatusRow).rfind("D:\\BIG\\ ", 0) == 0; }))
        << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(Trimmed(pty.RowText(StatusRow)), "D:\\BIG\\   200 of 252 entries shown   default directory D:\\")
        << pty.Describe();

    // Once the default directory is the listed one, only the count is left.
    pty.Send("6");
    ASSERT_TRUE(WaitForQuestion(pty, "Enter new default directory: ")) << pty.Describe();
    pty.Send("D:\\BIG\r");
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) {
        return s.RowText(StatusRow).find("default") == std::string::npos && !s.Contains("+++");
    })) << pty.Describe();
    EXPECT_EQ(Trimmed(pty.RowText(StatusRow)), "D:\\BIG\\   200 of 252 entries shown") << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

TEST_F(WhereE2E, NothingBelowThePcScreenOnAShortTerminal) {
    for (int rows : {24, 25, 26}) {
        SCOPED_TRACE(rows);
        PtySession pty(Options(80, rows));
        ASSERT_TRUE(ListPath(pty, "D:\\BIG\\", ".")) << pty.Describe();
        // Only the 26-row terminal has this row to read.
        if (rows == 26) {
            EXPECT_EQ(Trimmed(pty.RowText(26)), "") << pty.Describe();
        }
        // No cursor address on a row past the PC screen's.
        for (const char* move : {"\x1b[26;", "\x1b[27;", "\x1b[26d", "\x1b[27d"}) {
            // A cursor move can give row and column, or the row alone ending in "d"; each prefix
            // stops before any column. The whole output is searched, so text that was drawn and
            // later wiped is caught too.
            EXPECT_EQ(pty.Output().find(move), std::string::npos) << pty.Describe();
        }
        // BIG is listed because its cut listing would bring up the count if there were a status
        // line.
        EXPECT_FALSE(pty.Contains("entries shown")) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
}

TEST_F(WhereE2E, AResizeShowsOrHidesTheStatusLine) {
    PtySession pty(Options(80, 25));
    ASSERT_TRUE(ListPath(pty, "D:\\BIG\\", ".")) << pty.Describe();
    const std::string status = "D:\\BIG\\   200 of 252 entries shown   default directory D:\\";
    struct Step {
        int Cols;
        int Rows;
        bool Shown;
    };
    // One session goes through all sizes, so each step starts from the state the last one left and
    // flips the line on or off. 26 and 27 rows are the two sides of the limit, and width plays no
    // part in Shown.
    for (const Step& step : std::vector<Step>{{120, 40, true}, {80, 26, false}, {100, 27, true}, {80, 25, false}}) {
        SCOPED_TRACE(std::to_string(step.Cols) + "x" + std::to_string(step.Rows));
        pty.Resize(step.Cols, step.Rows);
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText); })) << pty.Describe();
        ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
        if (step.Shown) {
            EXPECT_EQ(Trimmed(pty.RowText(StatusRow)), status) << pty.Describe();
        } else {
            EXPECT_FALSE(pty.Contains("entries shown")) << pty.Describe();
        }
        // Row 26 must be blank whether the status line is shown or not; at 25 rows it does not
        // exist.
        if (step.Rows > 25) {
            EXPECT_EQ(Trimmed(pty.RowText(26)), "") << pty.Describe();
        }
    }
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

}  // namespace
