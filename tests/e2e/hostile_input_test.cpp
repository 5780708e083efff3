// Input a user did not mean as keys, in a real terminal: a paste of control
// bytes, escape sequences and bytes that are not UTF-8 into a question, and
// a terminal that is too small from the very start. dosfm echoes none of it
// raw and takes only what is text.

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

class InputE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
        drive.File("b.txt", "beta\n");
    }

    DriveDir drive{"input"};
};

TEST_F(InputE2E, APasteOfControlBytesAndEscapeSequencesGivesOnlyItsText) {
    PtyOptions options = drive.Options();
    options.KeepOutput = true;
    PtySession pty(options);
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\A.TXT to: ")) << pty.Describe();
    std::size_t start = pty.Output().size();
    // Shift-out and shift-in would change the terminal's character set, BEL
    // ring it, the CSI sequences set colours and the alternate screen.
    pty.Send("ne\x01\x02\x07w\x1b[31m\x1b[0m\x0e.\x0ft\x1b[?1049hx\x1b[200~\x1b[201~t\xff\xfe");
    ASSERT_TRUE(pty.WaitForText("to: new.txt")) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    std::string echoed = pty.Output().substr(start);
    for (char c : std::string("\x01\x02\x07\x0e\x0f\xff\xfe")) {
        EXPECT_EQ(echoed.find(c), std::string::npos) << "byte " << static_cast<int>(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(echoed.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(pty.Bells(), 0);
    EXPECT_FALSE(pty.AltScreen());
    pty.Send("\r");
    ASSERT_TRUE(WaitForListing(pty, "B.TXT")) << pty.Describe();
    EXPECT_TRUE(drive.Exists("new.txt"));
    EXPECT_FALSE(drive.Exists("a.txt"));
    EXPECT_TRUE(EndWithEsc(pty));
}

PtyOptions Tiny(PtyOptions options) {
    options.Cols = 40;
    options.Rows = 10;
    return options;
}

// Too small from the start: the notice, and once the terminal is large
// enough the first question in its window, the cursor after it.
TEST_F(InputE2E, StartsInATerminalTooSmallAndAsksOnceItIsLargeEnough) {
    PtySession pty(Tiny(drive.Options()));
    ASSERT_TRUE(pty.WaitForText("dosfm needs a terminal")) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_FALSE(pty.Contains(PathQuestion));
    pty.Resize(80, 25);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) {
        return PromptRow(s, 5) == PathQuestion && s.Cursor().Visible && s.Cursor().X == 33 && s.Cursor().Y == 5;
    })) << pty.Describe();
    EXPECT_FALSE(pty.Contains("dosfm needs")) << pty.Describe();
    pty.Send("D:\\\r");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

// Keys typed while the notice shows are taken: the first question answered
// blind lists the drive once the terminal is large enough again, the cursor
// hidden as in every listing.
//
// Leaving the alternate screen at start restores the saved cursor, and on
// some terminals (libvterm, which these tests read the screen with, is one)
// its visibility too; the cursor stays hidden over the listing all the same.
TEST_F(InputE2E, KeysTypedWhileTooSmallAreTakenAndTheCursorStaysHidden) {
    PtySession pty(Tiny(drive.Options()));
    ASSERT_TRUE(pty.WaitForText("dosfm needs a terminal")) << pty.Describe();
    long long readBefore = BytesRead(pty.Pid());
    pty.Send("D:\\\r");
    ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return BytesRead(s.Pid()) >= readBefore + 4; }) && WaitForIdle(pty))
        << "the keys were not read while the terminal was too small\n"
        << pty.Describe();
    pty.Resize(80, 25);
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

}  // namespace
