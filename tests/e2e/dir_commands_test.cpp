// The directory and program commands in a real terminal: a program of the
// test's own run with quoted parameters in the user's terminal mode and cursor
// style, Ctrl-C and Ctrl-\ ending only it, Ctrl-Z stopping it and dosfm as one
// job, the screen coming back cell for cell after every outcome; the
// information lines and their key wait; the hints under the questions of
// change and make.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/fence.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/screen_cells.h"
#include "e2e/support/user_steps.h"

namespace {

// Attributes 112 (black on light grey) and 7 (light grey on black) as a
// colour terminal shows them.
bool InAttribute112(const PtyCell& cell) {
    return cell.Fg == 0 && cell.Bg == 7 && !cell.Bold && !cell.Reverse;
}

bool InAttribute7(const PtyCell& cell) {
    return cell.Fg == 7 && cell.Bg == 0 && !cell.Bold && !cell.Reverse;
}

class DirCommandsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        ASSERT_TRUE(outside.Made());
    }

    // Answers the first question with D:\ and waits for the command loop.
    static bool ListRoot(PtySession& pty) {
        if (!pty.WaitForText(PathQuestion)) return false;
        pty.Send("D:\\");
        pty.Send(PtyKeys::Enter);
        return pty.WaitFor([](PtySession& s) { return !s.Contains(PathQuestion) && s.Contains(HelpText) &&
                                                      !s.Cursor().Visible; }) &&
               WaitForIdle(pty);
    }

    DriveDir drive{"cmds"};
    DriveDir outside{"cmds-out"};  // where the test's program reports, off the listing
};

// The program notes its arguments and waits for a line; then it messes up
// the terminal (another screen, colours, line-drawing characters, a scrolling
// region) and sleeps until it is interrupted.
constexpr const char* ChildScript =
    "#!/bin/sh\n"
    ": > \"$OUT/args\"\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$OUT/args\"; done\n"
    "printf 'child writes here'\n"
    "read line\n"
    "printf '%s\\n' \"$line\" > \"$OUT/line\"\n"
    "printf '\\033[?1049h\\033[41;33mready \\033(0lqqk\\033[3;9r'\n"
    "exec sleep 30\n";

TEST_F(DirCommandsE2E, RunGivesTheTerminalToTheProgramAndCtrlCEndsOnlyIt) {
    drive.File("A.SH", ChildScript);
    ASSERT_EQ(chmod((drive.Path() + "/A.SH").c_str(), 0755), 0);
    drive.File("B.TXT", "text");
    drive.Dir("SUB");
    PtyOptions options = drive.Options();
    options.Env.emplace_back("OUT", outside.Path());
    options.TerminalSetup = "\x1b[6 q";  // the user's own cursor: a steady bar
    PtySession pty(options);
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    ASSERT_EQ(Glyphs(pty, 1, 1, 4), "A.SH");  // selected
    ScreenCells before = TakeScreen(pty);

    pty.Send("4");
    ASSERT_TRUE(pty.WaitForText("Enter command line: ")) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    // The whole screen is cleared for the question.
    EXPECT_EQ(Glyphs(pty, 1), "Enter command line: " + std::string(60, ' '));
    for (int y = 2; y <= 25; ++y) EXPECT_EQ(Glyphs(pty, y), std::string(80, ' ')) << "row " << y;
    pty.Send("one \"two words\" \"\"");
    pty.Send(PtyKeys::Enter);

    // The program writes where dosfm left the cursor, under the question, in
    // the user's normal terminal mode and cursor style.
    ASSERT_TRUE(pty.WaitForText("child writes here")) << pty.Describe();
    EXPECT_EQ(Glyphs(pty, 2, 1, 17), "child writes here");
    EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart())) << "not the user's terminal modes";
    PtyCursor cursor = pty.Cursor();
    EXPECT_TRUE(cursor.Visible);
    EXPECT_EQ(cursor.Shape, 3);
    EXPECT_FALSE(cursor.Blink);
    pty.Send("typed line\r");  // echoed and edited by the terminal, read by the program
    ASSERT_TRUE(pty.WaitForText("ready")) << pty.Describe();
    EXPECT_EQ(outside.Read("args"), "[one]\n[two words]\n[]\n");
    EXPECT_EQ(outside.Read("line"), "typed line\n");

    // Ctrl-C once the program sleeps: typed earlier, its shell could still be
    // between two commands.
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return ChildCommand(s.Pid()) == "sleep"; })) << pty.Describe();
    pty.Send(PtyKeys::CtrlC);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText) && !s.Contains("ready"); }))
        << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Running()) << "Ctrl-C ended dosfm too";
    EXPECT_EQ(ChildCommand(pty.Pid()), "") << "the program is still there";
    EXPECT_FALSE(pty.AltScreen());
    EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "") << pty.Describe();
    EXPECT_FALSE(pty.Cursor().Visible);

    // dosfm goes on with its own keys, and ends as usual.
    pty.Send(PtyKeys::Right);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(28, 1)); })) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0) << pty.Describe();
    EXPECT_EQ(pty.Cursor().Shape, 3);
}

// Whatever becomes of the program, dosfm goes on with its screen back cell
// for cell and its terminal raw again: a file that is not executable (never
// started), a failing program, one killed by a signal of its own, one ended
// by Ctrl-\ (which dosfm ignores meanwhile).
TEST_F(DirCommandsE2E, EveryOutcomeOfARunLeavesDosfmAsItWas) {
    struct Case {
        const char* entry;
        int moves;                  // Right presses from entry 1
        const char* keyAfterStart;  // sent once the program sleeps, or nullptr
        bool starts;                // the program ran
    } cases[] = {
        {"EXITS3.SH", 0, nullptr, true},
        {"KILLED.SH", 1, nullptr, true},
        {"NOEXEC.SH", 2, nullptr, false},
        {"QUITKEY.SH", 3, "\x1c", true},
    };
    const std::string ran = "touch \"$OUT/ran\"\n";
    drive.File("EXITS3.SH", "#!/bin/sh\n" + ran + "printf 'failing'\nexit 3\n");
    drive.File("KILLED.SH", "#!/bin/sh\n" + ran + "printf '\\033[2J\\033[7mkilled'\nkill -KILL $$\n");
    drive.File("NOEXEC.SH", "#!/bin/sh\n" + ran);
    drive.File("QUITKEY.SH", "#!/bin/sh\n" + ran + "printf 'waiting'\nexec sleep 30\n");
    for (const char* name : {"EXITS3.SH", "KILLED.SH", "QUITKEY.SH"}) {
        ASSERT_EQ(chmod((drive.Path() + "/" + name).c_str(), 0755), 0);
    }
    PtyOptions options = drive.Options();
    options.Env.emplace_back("OUT", outside.Path());
    PtySession pty(options);
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    ScreenCells before = TakeScreen(pty);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::filesystem::remove(outside.Path() + "/ran");
        for (int i = 0; i < c.moves; ++i) pty.Send(PtyKeys::Right);
        pty.Send("4");
        ASSERT_TRUE(pty.WaitForText("Enter command line: ")) << pty.Describe();
        pty.Send(PtyKeys::Enter);
        if (c.keyAfterStart != nullptr) {
            ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return ChildCommand(s.Pid()) == "sleep"; }))
                << pty.Describe();
            pty.Send(c.keyAfterStart);
        }
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText) && !s.Cursor().Visible; }))
            << pty.Describe();
        ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();

        EXPECT_TRUE(pty.Running()) << pty.Describe();
        EXPECT_EQ(ChildCommand(pty.Pid()), "");
        EXPECT_EQ(std::filesystem::exists(outside.Path() + "/ran"), c.starts);
        EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "") << pty.Describe();
        EXPECT_EQ(pty.TermiosNow().c_lflag & (ECHO | ICANON | ISIG), 0u) << "the terminal is not raw again";
    }
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0) << pty.Describe();
}

// Ctrl-Z during a run stops the program and dosfm as one job of the user's
// shell; fg goes on with both, and dosfm takes its screen back when the
// program ends.
TEST_F(DirCommandsE2E, CtrlZStopsTheProgramAndDosfmAsOneJob) {
    drive.File("A.SH", "#!/bin/sh\nprintf 'sleeping'\nexec sleep 30\n");
    ASSERT_EQ(chmod((drive.Path() + "/A.SH").c_str(), 0755), 0);
    PtyOptions options = drive.Options();
    options.Program = "/bin/bash";
    options.Args = {"--norc", "--noprofile", "-i"};
    options.Env.emplace_back("PS1", "shell$ ");
    options.Env.emplace_back("DOSFM", DOSFM_BINARY);
    PtySession pty(options);
    ASSERT_TRUE(pty.WaitForText("shell$ ")) << pty.Describe();
    pty.Send("\"$DOSFM\"\r");
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    ScreenCells before = TakeScreen(pty);
    pid_t dosfm = FirstChild(pty.Pid());
    ASSERT_GT(dosfm, 0);

    pty.Send("4");
    ASSERT_TRUE(pty.WaitForText("Enter command line: ")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitFor([dosfm](PtySession&) { return ChildCommand(dosfm) == "sleep"; })) << pty.Describe();
    pid_t program = FirstChild(dosfm);

    pty.Send("\x1a");  // Ctrl-Z
    ASSERT_TRUE(pty.WaitForText("Stopped")) << pty.Describe();
    // The shell tells of the stop once dosfm, the job's leader, has stopped;
    // the program may be a moment later.
    EXPECT_TRUE(pty.WaitFor([&](PtySession&) { return ProcessState(dosfm) == 'T' && ProcessState(program) == 'T'; }))
        << "dosfm " << ProcessState(dosfm) << ", the program " << ProcessState(program);

    pty.Send("fg\r");
    ASSERT_TRUE(pty.WaitFor([&](PtySession&) { return ProcessState(dosfm) != 'T' && ProcessState(program) != 'T'; }))
        << pty.Describe();
    // A quiet period: dosfm, going on while it waits for the program, takes
    // no key and shows nothing, so no state tells that it has chosen not to draw.
    ASSERT_TRUE(pty.WaitStable());
    EXPECT_FALSE(pty.Contains(HelpText)) << "dosfm drew while the program runs";

    pty.Send(PtyKeys::CtrlC);  // ends the program, which runs in the foreground again
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText) && !s.Contains("Stopped"); }))
        << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "") << pty.Describe();
    pty.Send(PtyKeys::Esc);
    ASSERT_TRUE(pty.WaitFor([dosfm](PtySession&) { return ProcessState(dosfm) == 0; })) << pty.Describe();
    pty.Send("exit\r");
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited) << pty.Describe();
}

// A program that leaves mouse reporting on: a click's report has coordinate
// bytes that are digits ("8" for column 24), which must never act as keys
// (8 would remove the selected directory).
TEST_F(DirCommandsE2E, AMouseClickAfterAProgramLeftReportingOnIsNoKey) {
    drive.File("A.SH", "#!/bin/sh\nprintf '\\033[?1000h'\n");
    ASSERT_EQ(chmod((drive.Path() + "/A.SH").c_str(), 0755), 0);
    drive.Dir("KEEP");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    pty.Send("4");
    ASSERT_TRUE(pty.WaitForText("Enter command line: ")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText); })) << pty.Describe();
    pty.Send(PtyKeys::Right);  // onto KEEP
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(28, 1)); })) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    ScreenCells before = TakeScreen(pty);

    // Press and release at column 24, row 5.
    ASSERT_TRUE(SendFenced(pty, "\x1b[M 8%\x1b[M#8%", ListingFence(pty))) << pty.Describe();

    EXPECT_TRUE(std::filesystem::is_directory(drive.Path() + "/KEEP"));
    EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "") << pty.Describe();
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0) << pty.Describe();
}

// A remove that fails sends nothing at all: no window, no message, no redraw.
TEST_F(DirCommandsE2E, ARemoveThatFailsSendsNothing) {
    drive.Dir("FULL");
    drive.File("FULL/F.TXT", "f");
    drive.File("RO.TXT", "r");
    ASSERT_EQ(chmod((drive.Path() + "/RO.TXT").c_str(), 0444), 0);
    PtySession pty(drive.Options());
    ASSERT_TRUE(pty.WaitForText(PathQuestion)) << pty.Describe();
    pty.Send("D:\\FULL\\");
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    struct Case {
        const char* name;
        int x;                 // where the entry is shown, on row 1
        std::string_view move;  // onto it, from the entry before
        std::string_view firstTry;
    } cases[] = {
        {".", 1, "", "8"},
        {"..", 28, PtyKeys::Right, PtyKeys::Delete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pty.Send(c.move);
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return Highlighted(s.Cell(c.x, 1)); })) << pty.Describe();
        ASSERT_TRUE(SendFenced(pty, c.firstTry, ListingFence(pty))) << pty.Describe();
        ScreenCells before = TakeScreen(pty);
        EXPECT_EQ(BytesBeyondFence(pty, "8", ListingFence(pty)), 0) << pty.Describe();
        EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "");
    }
    // Up to the parent (Enter on ".."): the non-empty directory, and a
    // read-only file shown as a directory.
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains("RO.TXT") && !s.Contains(PathQuestion); }))
        << pty.Describe();
    for (int moves = 0; moves < 2; ++moves) {
        SCOPED_TRACE(moves == 0 ? "FULL" : "RO.TXT");
        if (moves > 0) pty.Send(PtyKeys::Right);
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return Highlighted(s.Cell(moves > 0 ? 28 : 1, 1)); }) &&
                    WaitForIdle(pty))
            << pty.Describe();
        EXPECT_EQ(BytesBeyondFence(pty, PtyKeys::Delete, ListingFence(pty)), 0) << pty.Describe();
    }
    EXPECT_TRUE(drive.Exists("FULL/F.TXT"));
    EXPECT_TRUE(drive.Exists("RO.TXT"));
    pty.Send(PtyKeys::Esc);
    EXPECT_TRUE(pty.WaitExit().Exited);
}

TEST_F(DirCommandsE2E, InfoShowsFourLinesAndWaitsForAKey) {
    drive.File("A.TXT", "a");
    drive.Dir("SUB");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    ScreenCells before = TakeScreen(pty);

    pty.Send("5");
    ASSERT_TRUE(pty.WaitForText("Press any key to continue...")) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    auto line = [&](int y) {
        std::string text = Glyphs(pty, y, 2, 79);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(line(5), "Current default directory: D:\\");
    EXPECT_EQ(line(6), "Number of files: 2");
    long long free = -1, size = -1;
    char tail[32] = "";
    ASSERT_EQ(std::sscanf(line(7).c_str(), "%lld of %lld%31[^\n]", &free, &size, tail), 3) << pty.Describe();
    EXPECT_STREQ(tail, " bytes free.");
    EXPECT_GT(size, 0);
    EXPECT_LE(free, size);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%5.2f", (1.0 - static_cast<double>(free) / static_cast<double>(size)) * 100);
    EXPECT_EQ(line(8), "Disk " + std::string(percent) + "% full.");
    EXPECT_EQ(line(9), "Press any key to continue...");
    EXPECT_FALSE(Highlighted(pty.Cell(2, 9)));
    EXPECT_FALSE(pty.Cursor().Visible);

    // The key wait sends nothing and uses no CPU.
    IdleSecond keyWait = WatchOneSecond(pty);
    ASSERT_GE(keyWait.CpuNs, 0);
    EXPECT_LT(keyWait.CpuNs, 50'000'000)
        << "the key wait used " << keyWait.CpuNs / 1000000 << " ms of CPU in a second";
    EXPECT_EQ(keyWait.BytesSent, 0u);

    pty.Send(PtyKeys::Down);  // an extended key, taken whole
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Contains("Press any key"); })) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(CellDifference(before, TakeScreen(pty)), "") << pty.Describe();
}

TEST_F(DirCommandsE2E, ChangeAndMakeShowTheirHintInAttribute112UnderTheQuestion) {
    drive.File("A.TXT", "a");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    struct Case {
        const char* key;
        std::string question;
        std::string hint;
        const char* typed;
    } cases[] = {
        {"6", "Enter new default directory: ", "The directory MUST be entered exactly right", ""},
        {"7", "Enter directory to create: ", "Enter JUST the name, NOT the path", "newdir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pty.Send(c.key);
        ASSERT_TRUE(pty.WaitForText(c.hint)) << pty.Describe();
        ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
        EXPECT_EQ(Glyphs(pty, 5), "+" + c.question + std::string(78 - c.question.size(), ' ') + "+");
        EXPECT_EQ(Glyphs(pty, 6), "+" + c.hint + std::string(78 - c.hint.size(), ' ') + "+");
        // The hint in attribute 112 from the text area's left edge, the rest of
        // the row in the prompt window's 7.
        for (int x = 2; x <= 79; ++x) {
            bool inHint = x < 2 + static_cast<int>(c.hint.size());
            PtyCell cell = pty.Cell(x, 6);
            EXPECT_TRUE(inHint ? InAttribute112(cell) : InAttribute7(cell))
                << "column " << x << ": " << cell.Fg << "/" << cell.Bg << (cell.Bold ? " bold" : "");
        }
        PtyCursor cursor = pty.Cursor();
        EXPECT_TRUE(cursor.Visible);
        EXPECT_EQ(cursor.X, 2 + static_cast<int>(c.question.size()));
        EXPECT_EQ(cursor.Y, 5);
        pty.Send(c.typed);
        pty.Send(PtyKeys::Enter);
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return !s.Contains(c.hint) && !s.Cursor().Visible; }))
            << pty.Describe();
        ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    }
    EXPECT_TRUE(std::filesystem::is_directory(drive.Path() + "/newdir"));
    EXPECT_EQ(Glyphs(pty, 1, 28, 35), "\xC2\xAB" "NEWDIR" "\xC2\xBB");
}

}  // namespace
