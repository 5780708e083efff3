// The terminal shrunk to 40x10 and grown back, in a real terminal, while the
// listing waits for a key, while typing is paused, while a question is half
// answered and while a program runs: the too-small notice, then the screen
// exactly as it was, cursor included, and dosfm carries on from where it
// stood.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/screen_cells.h"
#include "e2e/support/user_steps.h"

namespace {

// Each case brings dosfm to one waiting state, takes the screen once output is idle, shrinks the
// terminal to 40x10 and restores it to 80x25. The same cells must come back before the interrupted
// step is finished with further keys, which shows that the pending state survived as well as the
// picture. A separate test resizes while a child program holds the terminal and compares with the
// listing taken before the run.
enum class Moment { Listing, PausedType, HalfAnswered };

struct ResizeCase {
    const char* Name;
    Moment When;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failure prints the case name
// instead of raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.Name;
}

class ResizeE2E : public ::testing::TestWithParam<ResizeCase> {
protected:
    // Forty lines are more than the screen holds, so typing A.TXT to its end has to scroll.
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        std::string lines;
        for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
        drive.File("a.txt", lines);
        drive.File("b.txt", "beta\n");
        drive.Dir("sub");
    }

    DriveDir drive{"resize"};
};

TEST_P(ResizeE2E, ShowsTheNoticeThenTheSameScreenAndCarriesOn) {
    const ResizeCase& c = GetParam();
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    switch (c.When) {
    case Moment::Listing:
        ASSERT_TRUE(SelectEntry(pty, "B.TXT")) << pty.Describe();
        break;
    case Moment::PausedType:
        pty.Send("\rp");
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return PromptRow(s, 5) == "l"; })) << pty.Describe();
        break;
    case Moment::HalfAnswered:
        pty.Send("2");
        ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\A.TXT to: ")) << pty.Describe();
        pty.Send("new");
        ASSERT_TRUE(pty.WaitForText("to: new")) << pty.Describe();
        break;
    }
    // Without this wait the reference could be a half-drawn screen, which the redraw would never
    // match.
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    ScreenCells before = TakeScreen(pty);

    pty.Resize(40, 10);
    ASSERT_TRUE(pty.WaitForText("dosfm needs")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("COMMANDS")) << pty.Describe();
    pty.Resize(80, 25);
    // The redraw may arrive in pieces, so the comparison is repeated until no cell differs.
    ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return ScreenDifference(before, TakeScreen(s)).empty(); }))
        << ScreenDifference(before, TakeScreen(pty)) << "\n" << pty.Describe();

    switch (c.When) {
    case Moment::Listing:
        pty.Send(PtyKeys::Right);
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(53, 1)); })) << pty.Describe();
        break;
    case Moment::PausedType:
        pty.Send("r");
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        // Starting at row 5, forty lines would reach row 44, so the text has scrolled and its last
        // line stands on row 17.
        EXPECT_EQ(PromptRow(pty, 17), "line 40") << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 20), PressAnyKey);
        pty.Send("k");
        ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
        break;
    case Moment::HalfAnswered:
        // The rest of the answer joins the "new" typed before the resize. Only if that text was
        // kept does a.txt become new.txt.
        pty.Send(".txt\r");
        ASSERT_TRUE(WaitForListing(pty, "B.TXT")) << pty.Describe();
        EXPECT_TRUE(drive.Exists("new.txt"));
        EXPECT_FALSE(drive.Exists("a.txt"));
        break;
    }
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));
}

INSTANTIATE_TEST_SUITE_P(Resize, ResizeE2E,
                         ::testing::Values(ResizeCase{"Listing", Moment::Listing},
                                           ResizeCase{"PausedType", Moment::PausedType},
                                           ResizeCase{"HalfAnswered", Moment::HalfAnswered}),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.Name; });

// The program ends while the terminal is too small: the notice, and the
// listing read again once the terminal is large enough.
TEST(ResizeWhileAProgramRunsE2E, TheListingComesBackOnceTheTerminalIsLargeEnough) {
    DriveDir drive("resize-run");
    ASSERT_TRUE(drive.Made());
    // The read keeps the script alive until Enter arrives, so the test decides when it ends.
    drive.File("a.sh", "#!/bin/sh\necho the program runs; read line\n");
    ASSERT_EQ(chmod((drive.Path() + "/a.sh").c_str(), 0755), 0);
    drive.File("b.txt", "beta\n");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.SH")) << pty.Describe();
    ScreenCells listing = TakeScreen(pty);
    pty.Send("4");
    ASSERT_TRUE(WaitForQuestion(pty, "Enter command line: ")) << pty.Describe();
    pty.Send("\r");
    ASSERT_TRUE(pty.WaitForText("the program runs")) << pty.Describe();
    // The resize must precede the Enter, or the program could end while the terminal is still
    // large.
    pty.Resize(40, 10);
    pty.Send("\r");  // the program reads its line and ends
    ASSERT_TRUE(pty.WaitForText("dosfm needs")) << pty.Describe();
    pty.Resize(80, 25);
    // The script changes no files, so the listing read again must equal the one taken before the
    // run.
    ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return ScreenDifference(listing, TakeScreen(s)).empty(); }))
        << ScreenDifference(listing, TakeScreen(pty)) << "\n" << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

}  // namespace
