// The commands on a file in a real terminal: rename, copy and delete with
// their questions and the reloaded listing, the error screen held until a
// key, and type with its pause (which waits without using the CPU), its stop
// key, Ctrl-C, and a file of escape sequences that never reach the terminal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// The prompt window's inside, rows 5 to 20 joined, so text that wraps at the
// frame reads as one run.
std::string PromptText(PtySession& pty) {
    std::string text;
    for (int y = 5; y <= 20; ++y) {
        for (int x = 2; x <= 79; ++x) text += pty.Cell(x, y).Glyph;
    }
    return text;
}

class CommandsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
        drive.File("b.txt", "beta\n");
    }

    // Lists D:\ and waits until A.TXT, the first entry, is highlighted.
    static bool ListRoot(PtySession& pty) { return ListPath(pty, "D:\\", "A.TXT"); }

    // Until the prompt window's first row reads the text and nothing more,
    // with the cursor after it.
    static bool WaitForQuestion(PtySession& pty, const std::string& question) {
        return pty.WaitFor([&](PtySession& s) {
            return PromptRow(s, 5) == question.substr(0, question.find_last_not_of(' ') + 1) && s.Cursor().Visible &&
                   s.Cursor().X == 2 + static_cast<int>(question.size()) && s.Cursor().Y == 5;
        });
    }

    DriveDir drive{"cmds"};
};

TEST_F(CommandsE2E, RenameAsksAndReloads) {
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\A.TXT to: ")) << pty.Describe();
    pty.Send("c.txt\r");
    ASSERT_TRUE(WaitForListing(pty, "B.TXT")) << pty.Describe();
    EXPECT_NE(pty.RowText(1).find("C.TXT"), std::string::npos) << pty.Describe();
    EXPECT_EQ(drive.Read("c.txt"), "alpha\n");
    EXPECT_FALSE(drive.Exists("a.txt"));
    EXPECT_TRUE(EndWithEsc(pty));
}

TEST_F(CommandsE2E, CopyAsksAndReloads) {
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send(PtyKeys::Right);
    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\B.TXT to: ")) << pty.Describe();
    pty.Send("copy.txt\r");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_NE(pty.RowText(1).find("COPY.TXT"), std::string::npos) << pty.Describe();
    EXPECT_EQ(drive.Read("copy.txt"), "beta\n");
    EXPECT_EQ(drive.Read("b.txt"), "beta\n");
    EXPECT_TRUE(EndWithEsc(pty));
}

TEST_F(CommandsE2E, DeleteAsksAndReloads) {
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(WaitForQuestion(pty, "Are you sure you want to delete D:\\A.TXT? (Y/N)")) << pty.Describe();
    pty.Send("n\r");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(drive.Exists("a.txt"));
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(WaitForQuestion(pty, "Are you sure you want to delete D:\\A.TXT? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForListing(pty, "B.TXT")) << pty.Describe();
    EXPECT_FALSE(drive.Exists("a.txt"));
    EXPECT_TRUE(EndWithEsc(pty));
}

// The error line stays, with the highlighted request for a key, until a key
// comes; the listing is then back as it was, selection included.
TEST_F(CommandsE2E, ErrorScreenIsHeldUntilAKey) {
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send(PtyKeys::Right);
    pty.Send("2");
    ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\B.TXT to: ")) << pty.Describe();
    pty.Send("a.txt\r");
    ASSERT_TRUE(WaitForHeldMessage(pty) && WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), "Rename D:\\B.TXT to: a.txt");
    EXPECT_EQ(PromptRow(pty, 6), "Error #2 in renaming");
    EXPECT_EQ(PromptRow(pty, 9), PressAnyKey);
    EXPECT_TRUE(Highlighted(pty.Cell(2, 9)));
    EXPECT_FALSE(Highlighted(pty.Cell(2, 6)));
    EXPECT_FALSE(pty.Cursor().Visible);
    pty.Send(PtyKeys::Up);  // an extended key, read whole
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Contains(PressAnyKey) && !s.Contains("+++"); }))
        << pty.Describe();
    WaitForIdle(pty);
    EXPECT_FALSE(Highlighted(pty.Cell(1, 1))) << pty.Describe();  // B.TXT is still the one selected
    EXPECT_EQ(drive.Read("a.txt"), "alpha\n");
    EXPECT_EQ(drive.Read("b.txt"), "beta\n");
    EXPECT_TRUE(EndWithEsc(pty));
}

// A key typed with Enter pauses after the first character; the paused
// program sends nothing and uses no CPU; Esc then stops the typing.
TEST_F(CommandsE2E, TypePausesWithoutUsingTheCpuAndEscStops) {
    std::string lines;
    for (int i = 1; i <= 200; ++i) lines += "line " + std::to_string(i) + "\r\n";
    drive.File("a.txt", lines);
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send("\rp");
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return PromptRow(s, 5) == "l"; })) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();

    IdleSecond pause = WatchOneSecond(pty);
    ASSERT_GE(pause.CpuNs, 0);
    EXPECT_LT(pause.CpuNs, 50'000'000)
        << "the pause used " << pause.CpuNs / 1000000 << " ms of CPU in a second";
    EXPECT_EQ(pause.BytesSent, 0u);
    EXPECT_EQ(PromptRow(pty, 5), "l");

    pty.Send(PtyKeys::Esc);
    ASSERT_TRUE(pty.WaitForText(PressAnyKey)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), "l");
    EXPECT_EQ(PromptRow(pty, 7), PressAnyKey);

    // The wait for the closing key uses no CPU either.
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    IdleSecond keyWait = WatchOneSecond(pty);
    ASSERT_GE(keyWait.CpuNs, 0);
    EXPECT_LT(keyWait.CpuNs, 50'000'000)
        << "the key wait used " << keyWait.CpuNs / 1000000 << " ms of CPU in a second";

    pty.Send("k");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

TEST_F(CommandsE2E, TypeResumesAfterThePauseAndShowsTheEnd) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
    drive.File("a.txt", lines);
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send("\rp");
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return PromptRow(s, 5) == "l"; })) << pty.Describe();
    pty.Send("r");
    ASSERT_TRUE(pty.WaitForText(PressAnyKey)) << pty.Describe();
    // The window's 16 rows scrolled: the last line and its line end, two more
    // line ends, the request.
    EXPECT_EQ(PromptRow(pty, 16), "line 39");
    EXPECT_EQ(PromptRow(pty, 17), "line 40");
    EXPECT_EQ(PromptRow(pty, 18), "");
    EXPECT_EQ(PromptRow(pty, 19), "");
    EXPECT_EQ(PromptRow(pty, 20), PressAnyKey);
    pty.Send("k");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

// In the middle of a long file: a pause shows every character written before
// it, and Esc, at a pause or while the characters stream, stops the typing
// there rather than at the end of the file.
TEST_F(CommandsE2E, APauseShowsAllTypedSoFarAndEscStopsAtOnce) {
    constexpr int Lines = 6'000'000;  // about 80 MB, most of a second to type even when optimised
    std::string text;
    for (int i = 1; i <= Lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    drive.File("a.txt", text);
    // The number on a row reading "line N", or 0.
    auto numberOn = [](const std::string& row) { return row.rfind("line ", 0) == 0 ? std::atoi(row.c_str() + 5) : 0; };
    for (bool pauseFirst : {true, false}) {
        SCOPED_TRACE(pauseFirst ? "Esc at a pause" : "Esc while typing");
        PtySession pty(drive.Options());
        ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
        pty.Send("\r");
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return PromptRow(s, 20).rfind("line ", 0) == 0; }))
            << pty.Describe();
        std::vector<std::string> paused(21);
        int cursorRow = 0;
        if (pauseFirst) {
            pty.Send("p");
            ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
            for (int y = 5; y <= 20; ++y) paused[y] = PromptRow(pty, y);
            cursorRow = pty.Cursor().Y;
            ASSERT_EQ(cursorRow, 20) << pty.Describe();  // the window has filled and scrolls
            // Whole lines in order above the line being written.
            for (int y = 6; y < cursorRow; ++y) EXPECT_EQ(numberOn(paused[y]), numberOn(paused[y - 1]) + 1) << y;
            EXPECT_GT(numberOn(paused[5]), 0);
        }
        pty.Send(PtyKeys::Esc);
        ASSERT_TRUE(pty.WaitForText(PressAnyKey)) << pty.Describe();
        WaitForIdle(pty);
        // Two line ends after the last character shown, then the request.
        ASSERT_EQ(PromptRow(pty, 20), PressAnyKey) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 19), "");
        // Row 18 holds the line being written when it stopped, row 17 the
        // last whole line.
        int stoppedAt = numberOn(PromptRow(pty, 17));
        EXPECT_GT(stoppedAt, 0) << pty.Describe();
        EXPECT_LT(stoppedAt, Lines) << "typing went on to the end after Esc";
        if (pauseFirst) {
            // What the pause showed is what was written: the rows moved up by
            // the two line ends, nothing added or missing.
            for (int y = 5; y <= 18; ++y) EXPECT_EQ(PromptRow(pty, y), paused[y + 2]) << y;
        }
        pty.Send("k");
        ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty));
    }
}

// Escape sequences, an OSC title and a switch to the alternate screen are
// shown as their glyphs; the terminal's state and the frame stay as they were.
TEST_F(CommandsE2E, AFileOfEscapeSequencesNeverReachesTheTerminal) {
    drive.File("a.txt", "\x1b[2J\x1b[H\x1b]0;owned\x07\x1b[?1049h\x1b[31mRED\x1b" "c\x9b" "5n");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send("\r");
    ASSERT_TRUE(pty.WaitForText(PressAnyKey)) << pty.Describe();
    WaitForIdle(pty);
    EXPECT_EQ(PromptRow(pty, 5), "\xE2\x86\x90[2J\xE2\x86\x90[H\xE2\x86\x90]0;owned\xE2\x86\x90[?1049h"
                                 "\xE2\x86\x90[31mRED\xE2\x86\x90" "c\xC2\xA2" "5n");
    EXPECT_FALSE(pty.AltScreen());
    EXPECT_EQ(pty.Cell(2, 5).Fg, 7);
    EXPECT_EQ(pty.Cell(1, 4).Glyph, "+");
    EXPECT_NE(pty.RowText(25).find("*****"), std::string::npos) << pty.Describe();
    EXPECT_EQ(pty.Bells(), 1);
    pty.Send("k");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

// Ctrl-C ends the program in the middle of the stream of characters, and
// during the pause.
TEST_F(CommandsE2E, CtrlCWhileTypingEndsWith255) {
    drive.File("a.txt", std::string(32 << 20, 'x'));
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "typing");
        PtySession pty(drive.Options());
        ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
        pty.Send(paused ? "\rp" : "\r");
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return PromptRow(s, 5).rfind("x", 0) == 0; })) << pty.Describe();
        if (paused) {
            ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
        }
        pty.Send(PtyKeys::CtrlC);
        PtyExit end = pty.WaitExit();
        ASSERT_TRUE(end.Exited) << pty.Describe();
        EXPECT_EQ(end.Code, 255);
        EXPECT_NE(PromptText(pty).find("x^C"), std::string::npos) << pty.Describe();
        EXPECT_FALSE(pty.Contains(PressAnyKey)) << pty.Describe();
        if (paused) {
            EXPECT_EQ(PromptRow(pty, 5), "x^C");
        }
        EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));
    }
}

}  // namespace
