// The program as a job of the user's shell: stopped with Ctrl-Z or SIGTSTP it
// gives the terminal back as the user had it, and on fg takes it again and
// draws its whole screen anew; after a stop it could not see coming (SIGSTOP)
// it draws the screen anew all the same.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

constexpr const char* Prompt = "$ ";
// A blinking bar, the style the user had before starting the program
// (libvterm's shape 3).
constexpr const char* UserCursorStyle = "\x1b[5 q";

// Whether process pid is stopped, as /proc tells.
bool Stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
}

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// The first child of pid, or -1.
pid_t ChildOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// An interactive shell with job control in the pty, the program started from
// it in a mapped directory holding a file and a directory.
class JobControlE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("README.TXT", "hello\n");
        drive.Dir("SUB");
        PtyOptions options = drive.Options();
        options.Program = "/bin/bash";
        options.Args = {"--norc", "--noprofile", "-i"};
        options.Env.push_back({"PS1", Prompt});
        options.Env.push_back({"HISTFILE", "/dev/null"});
        options.TerminalSetup = UserCursorStyle;
        pty = std::make_unique<PtySession>(options);
        ASSERT_TRUE(pty->WaitForText(Prompt)) << pty->Describe();
        pty->Send(std::string(DOSFM_BINARY) + "\r");
        ASSERT_TRUE(pty->WaitForText("Please enter directory or path:")) << pty->Describe();
        pty->Send("D:\\\r");
        ASSERT_TRUE(ReachCommandLoop()) << pty->Describe();
        program = ChildOf(pty->Pid());
        ASSERT_GT(program, 0);
    }

    void TearDown() override {
        if (program > 0) kill(program, SIGCONT);
    }

    bool ReachCommandLoop() {
        return pty->WaitFor([](PtySession& s) {
            return s.Contains(HelpText) && s.Contains("README.TXT") && !s.Cursor().Visible;
        }) && WaitForIdle(*pty);
    }

    bool WaitStopped() {
        return pty->WaitFor([this](PtySession& s) {
            return Stopped(program) && s.Contains("Stopped") && s.RowText(s.Cursor().Y).rfind(Prompt, 0) == 0 &&
                   s.Cursor().X == 3;
        });
    }

    // Esc ends the program, then the shell ends; the terminal is as it was.
    void EndProgramAndShell() {
        pty->Send(PtyKeys::Esc);
        ASSERT_TRUE(pty->WaitFor([this](PtySession&) { return ChildOf(pty->Pid()) < 0; })) << pty->Describe();
        pty->Send("exit\r");
        PtyExit end = pty->WaitExit();
        ASSERT_TRUE(end.Exited) << pty->Describe();
        EXPECT_EQ(end.Code, 0);
        EXPECT_TRUE(SameTermModes(pty->TermiosNow(), pty->TermiosAtStart()));
    }

    DriveDir drive{"job"};
    std::unique_ptr<PtySession> pty;
    pid_t program = -1;
};

struct StopCase {
    const char* Name;
    bool Typed;  // Ctrl-Z typed, else SIGTSTP sent from outside
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.Name;
}

class StopAsJobE2E : public JobControlE2E, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopAsJobE2E, GivesTheUsersCursorBackWhileStoppedAndTakesTheTerminalAgainOnFg) {
    if (GetParam().Typed) {
        pty->Send("\x1a");
    } else {
        kill(program, SIGTSTP);
    }
    ASSERT_TRUE(WaitStopped()) << pty->Describe();
    PtyCursor cursor = pty->Cursor();
    EXPECT_TRUE(cursor.Visible) << pty->Describe();
    EXPECT_EQ(cursor.Shape, 3) << "the user's cursor style is not back while stopped";
    EXPECT_TRUE(cursor.Blink);

    pty->Send("fg\r");
    ASSERT_TRUE(pty->WaitFor([this](PtySession& s) { return !Stopped(program) && !s.Contains("Stopped"); }))
        << "the screen is not drawn again:\n"
        << pty->Describe();
    ASSERT_TRUE(ReachCommandLoop()) << pty->Describe();
    EXPECT_EQ(pty->Cursor().Shape, 2) << "the program's cursor style is not back";
    EXPECT_FALSE(pty->Cursor().Blink);
    // It reads keys again: Right moves to the directory after the file.
    pty->Send(PtyKeys::Right);
    ASSERT_TRUE(pty->WaitFor([](PtySession& s) {
        int x = static_cast<int>(s.RowText(1).find("SUB")) + 1;
        return x > 0 && s.Cell(x, 1).Bg == 7;
    })) << pty->Describe();
    EndProgramAndShell();
}

INSTANTIATE_TEST_SUITE_P(Stop, StopAsJobE2E,
                         ::testing::Values(StopCase{"CtrlZ", true}, StopCase{"Sigtstp", false}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

// SIGSTOP cannot be caught: the shell writes over the screen meanwhile, and
// going on draws the screen anew.
TEST_F(JobControlE2E, GoingOnAfterAnUncaughtStopDrawsTheScreenAgain) {
    kill(program, SIGSTOP);
    ASSERT_TRUE(WaitStopped()) << pty->Describe();
    pty->Send("echo SCRIBBLE\r");
    ASSERT_TRUE(pty->WaitFor([](PtySession& s) { return Count(s.ScreenText(), "SCRIBBLE") == 2; }))  // typed, echoed
        << pty->Describe();
    pty->Send("fg\r");
    ASSERT_TRUE(pty->WaitFor([](PtySession& s) { return !s.Contains("SCRIBBLE") && !s.Contains("Stopped"); }))
        << "the screen is not drawn again:\n"
        << pty->Describe();
    ASSERT_TRUE(ReachCommandLoop()) << pty->Describe();
    EndProgramAndShell();
}

// Started outside job control (here as the session's first process), nothing
// could start the program again: Ctrl-Z leaves it running, its screen drawn
// again, reading keys.
TEST(JobControlOutsideE2E, CtrlZWithNoShellToGoOnLeavesTheProgramRunning) {
    DriveDir drive("nojob");
    ASSERT_TRUE(drive.Made());
    drive.File("README.TXT", "hello\n");
    drive.Dir("SUB");
    PtySession pty(drive.Options());
    ASSERT_TRUE(pty.WaitForText("Please enter directory or path:")) << pty.Describe();
    pty.Send("D:\\\r");
    ASSERT_TRUE(pty.WaitForText(HelpText) && WaitForIdle(pty)) << pty.Describe();
    std::size_t before = pty.BytesWritten();
    pty.Send("\x1a");
    ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return s.BytesWritten() > before + 500; }) && WaitForIdle(pty))
        << "the screen is not drawn again:\n"
        << pty.Describe();
    EXPECT_FALSE(Stopped(pty.Pid()));
    EXPECT_TRUE(pty.Contains(HelpText)) << pty.Describe();
    EXPECT_FALSE(pty.Cursor().Visible);
    pty.Send(PtyKeys::Right);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) {
        int x = static_cast<int>(s.RowText(1).find("SUB")) + 1;
        return x > 0 && s.Cell(x, 1).Bg == 7;
    })) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    EXPECT_EQ(pty.WaitExit().Code, 0);
}

}  // namespace
