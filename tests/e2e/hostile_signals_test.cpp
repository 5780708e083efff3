// Signals at the awkward moments, in a real terminal: SIGTERM and SIGHUP while
// a question is open, in the middle of a copy and while a program runs;
// Ctrl-C at every question, every wait for a key and in the middle of a copy.
// dosfm ends with its exit code, the terminal as the user had it, no file
// touched, and no half-written target left by a copy that was running.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/host_file.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

// The first bytes of a file, however large it is.
std::string ReadStart(const std::string& path, std::size_t count) {
    std::string bytes(count, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// The emulated terminal starts with a blinking block cursor.
void ExpectTerminalPutBack(PtySession& pty) {
    EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart())) << "terminal modes not restored";
    PtyCursor cursor = pty.Cursor();
    EXPECT_TRUE(cursor.Visible);
    EXPECT_EQ(cursor.Shape, 1) << "the user's cursor style is not back";
    EXPECT_TRUE(cursor.Blink);
}

// dosfm started by a shell that stays: as from a user's shell, dosfm is not
// the session's leader, so its end hangs up nothing by itself.
PtyOptions UnderAShell(PtyOptions options) {
    options.Args = {"-c", "\"$0\"; echo \"dosfm ended with $?\"; exec sleep 30", options.Program};
    options.Program = "/bin/sh";
    return options;
}

class SignalsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
        drive.File("b.txt", "beta\n");
        drive.File("sleep.sh", "#!/bin/sh\nexec sleep 30\n");
        chmod((drive.Path() + "/sleep.sh").c_str(), 0755);
        drive.Dir("sub");
    }

    // A sparse source on another file system: a copy of it goes through
    // the buffer and takes long enough to be caught in the middle, and
    // costs no disk for the source itself.
    void MakeLargeSource() {
        large = std::make_unique<FarSparseFile>(drive.Path() + "/large.bin", LargeSize, head, tail);
        if (!large->Why().empty()) GTEST_SKIP() << "no source a copy takes long over: " << large->Why();
        beforeCopy = SnapshotTree(drive.Path());
    }

    // Copies LARGE.BIN to COPY.BIN and waits until the copy is under way.
    void StartLargeCopy(PtySession& pty) {
        ASSERT_TRUE(SelectEntry(pty, "LARGE.BIN")) << pty.Describe();
        pty.Send("3");
        ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\LARGE.BIN to: ")) << pty.Describe();
        pty.Send("copy.bin\r");
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return s.Contains(" bytes copied ("); })) << pty.Describe();
    }

    // The source is whole, and the copy's target is gone: had the copy
    // ended before dosfm did, the target would be there, whole.
    void ExpectSourceWholeAndNoTarget() {
        struct stat st {};
        ASSERT_EQ(stat((drive.Path() + "/large.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, LargeSize);
        EXPECT_EQ(ReadStart(drive.Path() + "/large.bin", head.size()), head);
        EXPECT_FALSE(drive.Exists("copy.bin")) << "the half-written target was left";
        EXPECT_EQ(TreeDifference(beforeCopy, SnapshotTree(drive.Path())), "") << "a file was left behind";
    }

    static constexpr off_t LargeSize = off_t(8) << 30;
    const std::string head = "the head of a large file";
    const std::string tail = "and its tail";
    DriveDir drive{"sig"};
    std::unique_ptr<FarSparseFile> large;
    TreeSnapshot beforeCopy;
};

enum class Moment { Question, Copy, Typing, Child };

struct StopCase {
    const char* Name;
    int Signal;
    Moment When;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.Name;
}

class StopSignalE2E : public SignalsE2E, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopSignalE2E, EndsWith128PlusTheSignalAndTheTerminalPutBack) {
    const StopCase& c = GetParam();
    if (c.When == Moment::Copy) MakeLargeSource();
    if (IsSkipped()) return;
    if (c.When == Moment::Typing) {
        std::string lines;
        for (int i = 0; i < 2000000; ++i) lines += "\x1b[1;31mline " + std::to_string(i) + "\r\n";
        drive.File("lines.txt", lines);
    }
    TreeSnapshot before;
    if (c.When != Moment::Copy) before = SnapshotTree(drive.Path());
    PtySession pty(UnderAShell(drive.Options()));
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    pid_t dosfm = FirstChild(pty.Pid());
    ASSERT_GT(dosfm, 0);
    pid_t child = 0;
    switch (c.When) {
    case Moment::Question:
        pty.Send("2");
        ASSERT_TRUE(WaitForQuestion(pty, "Rename D:\\A.TXT to: ")) << pty.Describe();
        pty.Send("new");
        ASSERT_TRUE(pty.WaitForText("to: new")) << pty.Describe();
        break;
    case Moment::Copy:
        StartLargeCopy(pty);
        break;
    case Moment::Typing: {
        // In the middle of a stream of output: the signal may cut a
        // sequence to the terminal short.
        ASSERT_TRUE(SelectEntry(pty, "LINES.TXT")) << pty.Describe();
        pty.Send("\r");
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !PromptRow(s, 20).empty(); })) << pty.Describe();
        break;
    }
    case Moment::Child:
        ASSERT_TRUE(SelectEntry(pty, "SLEEP.SH")) << pty.Describe();
        pty.Send("4");
        ASSERT_TRUE(WaitForQuestion(pty, "Enter command line: ")) << pty.Describe();
        pty.Send("\r");
        ASSERT_TRUE(pty.WaitFor([&](PtySession&) {
            child = FirstChild(dosfm);
            return child > 0 && CommandName(child) == "sleep";
        })) << pty.Describe();
        break;
    }
    kill(dosfm, c.Signal);
    std::string ended = "dosfm ended with " + std::to_string(128 + c.Signal);
    ASSERT_TRUE(pty.WaitForText(ended)) << pty.Describe();
    ExpectTerminalPutBack(pty);
    // What the shell writes next is in the terminal's own colours; the shell
    // has written it all once it sleeps. But after a child that keeps its own
    // cursor, it starts on the last row (its line end then moves the screen
    // up by one).
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return ChildCommand(s.Pid()) == "sleep" || CommandName(s.Pid()) == "sleep"; }))
        << pty.Describe();
    pty.Pump(0);
    if (c.When != Moment::Child) {
        EXPECT_EQ(pty.RowText(pty.Rows() - 1).rfind(ended, 0), 0u) << pty.Describe();
    }
    for (int y = 1; y <= pty.Rows(); ++y) {
        std::size_t at = pty.RowText(y).find(ended);
        if (at == std::string::npos) continue;
        PtyCell cell = pty.Cell(static_cast<int>(at) + 1, y);
        EXPECT_EQ(cell.Fg, -1) << pty.Describe();
        EXPECT_EQ(cell.Bg, -1);
        EXPECT_FALSE(cell.Bold || cell.Reverse || cell.Underline);
    }

    if (c.When == Moment::Copy) {
        ExpectSourceWholeAndNoTarget();
    } else {
        EXPECT_EQ(TreeDifference(before, SnapshotTree(drive.Path())), "");
    }
    if (c.When == Moment::Typing) {
        EXPECT_FALSE(pty.Contains(PressAnyKey)) << "typing was not caught in the middle";
    }
    if (child > 0) {
        bool gone = pty.WaitFor([&](PtySession&) { char state = ProcessState(child);
            return state == 0 || state == 'Z'; }, 2000);
        if (!gone) kill(child, SIGKILL);
        EXPECT_TRUE(gone) << "the program dosfm ran is still running";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stop, StopSignalE2E,
    ::testing::Values(StopCase{"SigtermAtAQuestion", SIGTERM, Moment::Question},
                      StopCase{"SighupAtAQuestion", SIGHUP, Moment::Question},
                      StopCase{"SigtermDuringACopy", SIGTERM, Moment::Copy},
                      StopCase{"SighupDuringACopy", SIGHUP, Moment::Copy},
                      StopCase{"Sigusr1DuringACopy", SIGUSR1, Moment::Copy},
                      StopCase{"SigtermWhileTyping", SIGTERM, Moment::Typing},
                      StopCase{"SighupWhileTyping", SIGHUP, Moment::Typing},
                      StopCase{"SigtermWhileAProgramRuns", SIGTERM, Moment::Child},
                      StopCase{"SighupWhileAProgramRuns", SIGHUP, Moment::Child}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

// Ctrl-C wherever dosfm waits for the user: it ends the program with 255
// after "^C", the terminal put back, no file touched.
struct BreakCase {
    const char* Name;
    const char* Entry;  // selected first; empty: Ctrl-C at the first question
    const char* Key;
    const char* Question;  // the question asked, or empty for a wait for any key
    const char* Typed;     // typed before the Ctrl-C
    const char* Answer = "";  // given first, for a wait after an error line
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.Name;
}

class BreakAtPromptE2E : public SignalsE2E, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakAtPromptE2E, EndsWith255AndTouchesNothing) {
    const BreakCase& c = GetParam();
    TreeSnapshot before = SnapshotTree(drive.Path());
    PtySession pty(drive.Options());
    if (*c.Entry == '\0') {
        ASSERT_TRUE(pty.WaitForText(PathQuestion)) << pty.Describe();
    } else {
        ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
        ASSERT_TRUE(SelectEntry(pty, c.Entry)) << pty.Describe();
        pty.Send(c.Key);
        if (*c.Question != '\0') {
            ASSERT_TRUE(WaitForQuestion(pty, c.Question)) << pty.Describe();
        }
        if (*c.Answer != '\0') pty.Send(std::string(c.Answer) + "\r");
        if (*c.Question == '\0' || *c.Answer != '\0') {
            ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        }
    }
    pty.Send(c.Typed);
    if (*c.Typed != '\0') {  // seen after the question, as a user would see it before Ctrl-C
        ASSERT_TRUE(pty.WaitForText(std::string(c.Question) + c.Typed)) << pty.Describe();
    }
    pty.Send(PtyKeys::CtrlC);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 255) << pty.Describe();
    EXPECT_TRUE(pty.Contains(std::string(c.Typed) + "^C")) << pty.Describe();
    ExpectTerminalPutBack(pty);
    EXPECT_EQ(TreeDifference(before, SnapshotTree(drive.Path())), "");
}

// Ctrl-C in the middle of a copy is Ctrl-Break as anywhere, and nothing of
// the copy's target is left.
TEST_F(SignalsE2E, BreakDuringACopyEndsWith255AndLeavesNoTarget) {
    MakeLargeSource();
    if (IsSkipped()) return;
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    StartLargeCopy(pty);
    pty.Send(PtyKeys::CtrlC);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 255) << pty.Describe();
    EXPECT_TRUE(pty.Contains("^C")) << pty.Describe();
    ExpectTerminalPutBack(pty);
    ExpectSourceWholeAndNoTarget();
}

constexpr const char* DelKey = "\x1b[3~";

INSTANTIATE_TEST_SUITE_P(
    Break, BreakAtPromptE2E,
    ::testing::Values(BreakCase{"FirstQuestion", "", "", PathQuestion, "D:"},
                      BreakCase{"Rename", "A.TXT", "2", "Rename D:\\A.TXT to: ", "new.txt"},
                      BreakCase{"Copy", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "new.txt"},
                      BreakCase{"Delete", "A.TXT", DelKey, "Are you sure you want to delete D:\\A.TXT? (Y/N)", "y"},
                      BreakCase{"RunLine", "SLEEP.SH", "4", "Enter command line: ", "x"},
                      BreakCase{"ChangeDir", "A.TXT", "6", "Enter new default directory: ", "sub"},
                      BreakCase{"MakeDir", "A.TXT", "7", "Enter directory to create: ", "new"},
                      BreakCase{"InfoWait", "A.TXT", "5", "", ""},
                      BreakCase{"TypeWait", "A.TXT", "\r", "", ""},
                      BreakCase{"ErrorWait", "A.TXT", "2", "Rename D:\\A.TXT to: ", "", "b.txt"}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return info.param.Name; });

}  // namespace
