// The directory and program commands in a real terminal: a program of the
// test's own run with quoted parameters in the user's terminal mode and cursor
// style, Ctrl-C ending only it, the screen coming back cell for cell; the
// information lines; the hints under the questions of change and make.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"

namespace {

constexpr const char* HelpText = "ESC : exit";
constexpr const char* PathQuestion = "Please enter directory or path:";

std::string Glyphs(PtySession& pty, int y, int x1 = 1, int x2 = 80) {
    std::string text;
    for (int x = x1; x <= x2; ++x) text += pty.Cell(x, y).Glyph;
    return text;
}

bool Highlighted(const PtyCell& cell) {
    return cell.Reverse || (cell.Fg == 0 && cell.Bg == 7);
}

bool SameCell(const PtyCell& a, const PtyCell& b) {
    return a.Glyph == b.Glyph && a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Reverse == b.Reverse &&
           a.Underline == b.Underline;
}

std::vector<PtyCell> AllCells(PtySession& pty) {
    std::vector<PtyCell> cells;
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) cells.push_back(pty.Cell(x, y));
    }
    return cells;
}

// The first cell that differs, or "" when every cell is the same.
std::string FirstDifference(const std::vector<PtyCell>& before, const std::vector<PtyCell>& after) {
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!SameCell(before[i], after[i])) {
            std::ostringstream where;
            where << "cell " << i % 80 + 1 << "," << i / 80 + 1 << ": \"" << before[i].Glyph << "\" "
                  << before[i].Fg << "/" << before[i].Bg << " became \"" << after[i].Glyph << "\" " << after[i].Fg
                  << "/" << after[i].Bg;
            return where.str();
        }
    }
    return "";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The command name of the first child of a process, "" when it has none.
std::string ChildCommand(pid_t pid) {
    std::string id = std::to_string(pid);
    std::string children = ReadFile("/proc/" + id + "/task/" + id + "/children");
    if (children.empty()) return "";
    std::string comm = ReadFile("/proc/" + children.substr(0, children.find(' ')) + "/comm");
    return comm.substr(0, comm.find('\n'));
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
               pty.WaitStable();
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
    std::vector<PtyCell> before = AllCells(pty);

    pty.Send("4");
    ASSERT_TRUE(pty.WaitForText("Enter command line: ")) << pty.Describe();
    ASSERT_TRUE(pty.WaitStable());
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
    EXPECT_EQ(ReadFile(outside.Path() + "/args"), "[one]\n[two words]\n[]\n");
    EXPECT_EQ(ReadFile(outside.Path() + "/line"), "typed line\n");

    // Ctrl-C once the program sleeps: typed earlier, its shell could still be
    // between two commands.
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return ChildCommand(s.Pid()) == "sleep"; })) << pty.Describe();
    pty.Send(PtyKeys::CtrlC);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText) && !s.Contains("ready"); }))
        << pty.Describe();
    ASSERT_TRUE(pty.WaitStable(300));
    EXPECT_TRUE(pty.Running()) << "Ctrl-C ended dosfm too";
    EXPECT_EQ(ChildCommand(pty.Pid()), "") << "the program is still there";
    EXPECT_FALSE(pty.AltScreen());
    EXPECT_EQ(FirstDifference(before, AllCells(pty)), "") << pty.Describe();
    EXPECT_FALSE(pty.Cursor().Visible);

    // dosfm goes on with its own keys, and ends as usual.
    pty.Send(PtyKeys::Right);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return Highlighted(s.Cell(28, 1)); })) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 0) << pty.Describe();
    EXPECT_EQ(pty.Cursor().Shape, 3);
}

TEST_F(DirCommandsE2E, InfoShowsFourLinesAndWaitsForAKey) {
    drive.File("A.TXT", "a");
    drive.Dir("SUB");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListRoot(pty)) << pty.Describe();
    std::vector<PtyCell> before = AllCells(pty);

    pty.Send("5");
    ASSERT_TRUE(pty.WaitForText("Press any key to continue...")) << pty.Describe();
    ASSERT_TRUE(pty.WaitStable());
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

    pty.Send(PtyKeys::Down);  // an extended key, taken whole
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.Contains("Press any key"); })) << pty.Describe();
    ASSERT_TRUE(pty.WaitStable());
    EXPECT_EQ(FirstDifference(before, AllCells(pty)), "") << pty.Describe();
}

TEST_F(DirCommandsE2E, ChangeAndMakeShowTheirHintHighlightedUnderTheQuestion) {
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
        ASSERT_TRUE(pty.WaitStable());
        EXPECT_EQ(Glyphs(pty, 5), "+" + c.question + std::string(78 - c.question.size(), ' ') + "+");
        EXPECT_EQ(Glyphs(pty, 6), "+" + c.hint + std::string(78 - c.hint.size(), ' ') + "+");
        for (int x = 1; x <= 80; ++x) {
            bool inHint = x >= 2 && x < 2 + static_cast<int>(c.hint.size());
            EXPECT_EQ(Highlighted(pty.Cell(x, 6)), inHint) << "column " << x;
        }
        PtyCursor cursor = pty.Cursor();
        EXPECT_TRUE(cursor.Visible);
        EXPECT_EQ(cursor.X, 2 + static_cast<int>(c.question.size()));
        EXPECT_EQ(cursor.Y, 5);
        pty.Send(c.typed);
        pty.Send(PtyKeys::Enter);
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return !s.Contains(c.hint) && !s.Cursor().Visible; }))
            << pty.Describe();
        ASSERT_TRUE(pty.WaitStable());
    }
    EXPECT_TRUE(std::filesystem::is_directory(drive.Path() + "/newdir"));
    EXPECT_EQ(Glyphs(pty, 1, 28, 35), "\xC2\xAB" "NEWDIR" "\xC2\xBB");
}

}  // namespace
