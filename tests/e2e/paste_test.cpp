// Text pasted into a question, as a terminal in bracketed paste mode sends
// it: its first line stands in the answer, and only the user's own Enter
// gives the answer, so a paste of several lines never answers one question
// after another nor reaches the keys of the listing. Anywhere else pasted
// text is no key.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

constexpr std::string_view PasteStart = "\x1b[200~";
constexpr std::string_view PasteEnd = "\x1b[201~";

std::string Pasted(const std::string& text) {
    return std::string(PasteStart) + text + std::string(PasteEnd);
}

TEST(PasteE2E, APasteOfSeveralLinesFillsOneAnswerAndGivesNone) {
    DriveDir drive("paste");
    ASSERT_TRUE(drive.Made());
    drive.File("a.txt", "alpha\n");
    drive.Dir("empty");
    PtySession pty(drive.Options());
    ASSERT_TRUE(pty.WaitForText("Please enter directory or path:")) << pty.Describe();

    // At the first question: the path stays there, unanswered.
    pty.Send(Pasted("D:\\\r\n8\r"));
    ASSERT_TRUE(pty.WaitForText("path:D:\\") && WaitForIdle(pty)) << pty.Describe();
    EXPECT_FALSE(pty.Contains("A.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitForText("A.TXT")) << pty.Describe();

    // At the rename question: the new name, a line end, then what would be
    // the info key, its key wait, an Esc and a delete confirmation.
    pty.Send("2");
    ASSERT_TRUE(pty.WaitForText("Rename D:\\A.TXT to: ")) << pty.Describe();
    pty.Send(Pasted("new.txt\n5\nx\x1b\x7fy\r"));
    ASSERT_TRUE(pty.WaitForText("to: new.txt") && WaitForIdle(pty)) << pty.Describe();
    EXPECT_FALSE(pty.Contains("Current default directory")) << pty.Describe();
    EXPECT_TRUE(drive.Exists("a.txt"));
    EXPECT_TRUE(pty.Running());

    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitForText("NEW.TXT")) << pty.Describe();
    EXPECT_TRUE(drive.Exists("new.txt"));
    EXPECT_TRUE(drive.Exists("empty"));

    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0);
}

// Where no line is read, pasted text is no key at all: at the listing it runs
// no command, and at a key wait it neither ends the wait nor is kept for the
// listing after it. A typed key after each paste at the listing shows that
// the paste was read by then.
TEST(PasteE2E, APasteAtTheListingOrAKeyWaitPressesNoKey) {
    DriveDir drive("pastekeys");
    ASSERT_TRUE(drive.Made());
    drive.Dir("aempty");
    drive.File("b.txt", "beta\n");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "AEMPTY")) << pty.Describe();
    std::string listing = pty.ScreenText();

    pty.Send(Pasted("8"));  // would remove the empty directory
    ASSERT_TRUE(SelectEntry(pty, "B.TXT")) << pty.Describe();
    pty.Send(Pasted("2x\r"));  // would rename the file to X
    ASSERT_TRUE(SelectEntry(pty, "AEMPTY")) << pty.Describe();
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(pty.ScreenText(), listing) << pty.Describe();
    EXPECT_TRUE(std::filesystem::is_directory(drive.Path() + "/aempty"));
    EXPECT_TRUE(drive.Exists("b.txt"));

    pty.Send("5");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    pty.Send(Pasted("8"));
    pty.Send(Pasted("\r"));
    pty.Send(Pasted("x\r\x1b"));
    // Then a typed Enter: had the paste ended the wait, the Enter (or the
    // pasted keys) would have entered AEMPTY or ended dosfm.
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Contains(PressAnyKey); })) << pty.Describe();
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(pty.ScreenText(), listing) << pty.Describe();
    EXPECT_TRUE(std::filesystem::is_directory(drive.Path() + "/aempty"));
    EXPECT_TRUE(pty.Running());

    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

// Whichever way dosfm ends, the terminal is left with bracketed paste off,
// as the user's shell had it.
TEST(PasteE2E, BracketedPasteIsOnWhileDosfmRunsAndOffAfterEveryEnd) {
    struct Ending {
        const char* Name;
        std::string Keys;
        int Signal;
    } endings[] = {{"Esc", "\x1b", 0}, {"Ctrl-C", "\x03", 0}, {"SIGTERM", "", SIGTERM}};
    for (const Ending& e : endings) {
        DriveDir drive("pastemode");
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt");
        PtyOptions options = drive.Options();
        options.KeepOutput = true;
        PtySession pty(options);
        ASSERT_TRUE(pty.WaitForText("Please enter directory or path:")) << e.Name << pty.Describe();
        pty.Send(PtyKeys::Enter);
        ASSERT_TRUE(pty.WaitForText("A.TXT")) << e.Name << pty.Describe();
        EXPECT_NE(pty.Output().find("\x1b[?2004h"), std::string::npos) << e.Name;
        if (e.Signal != 0) pty.Signal(e.Signal);
        pty.Send(e.Keys);
        PtyExit end = pty.WaitExit();
        ASSERT_FALSE(end.TimedOut) << e.Name;
        std::size_t on = pty.Output().rfind("\x1b[?2004h");
        std::size_t off = pty.Output().rfind("\x1b[?2004l");
        EXPECT_TRUE(off != std::string::npos && off > on) << e.Name;
    }
}

}  // namespace
