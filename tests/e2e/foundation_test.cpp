// The program in a real terminal: what it shows at start, every way out with
// the terminal put back, resizing, monochrome.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/fence.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// A directory with a file and a subdirectory, mapped as drive D: for the program.
class TerminalE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("README.TXT", "hello\n");
        drive.Dir("SUBDIR");
    }

    PtyOptions Options() const { return drive.Options(); }

    // Past the first question (when the program asks it) into the command
    // loop, where the cursor is hidden.
    static bool ReachCommandLoop(PtySession& pty) {
        bool ready = pty.WaitFor([](PtySession& s) {
            return s.Contains(PathQuestion) || (s.Contains(HelpText) && !s.Cursor().Visible);
        });
        if (!ready) return false;
        if (pty.Contains(PathQuestion)) {
            pty.Send("D:\\");
            pty.Send(PtyKeys::Enter);
        }
        return pty.WaitFor([](PtySession& s) { return s.Contains(HelpText) && !s.Cursor().Visible; }) &&
               WaitForIdle(pty);
    }

    // The emulated terminal starts with a blinking block cursor (shape 1).
    static void ExpectTerminalPutBack(PtySession& pty, int shape = 1, bool blink = true) {
        EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart())) << "terminal modes not restored";
        PtyCursor cursor = pty.Cursor();
        EXPECT_TRUE(cursor.Visible);
        EXPECT_EQ(cursor.Shape, shape) << "the user's cursor style is not back";
        EXPECT_EQ(cursor.Blink, blink) << "the user's cursor blink is not back";
    }

    DriveDir drive{"term"};
};

TEST_F(TerminalE2E, StartsWithTheScreenInColourAndTheCursorHidden) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("1 : new directory")) << pty.Describe();
    EXPECT_FALSE(pty.AltScreen());
    // The help text is written in attribute 7: light grey on black.
    for (int y = 1; y <= pty.Rows(); ++y) {
        std::size_t at = pty.RowText(y).find(HelpText);
        if (at == std::string::npos) continue;
        PtyCell cell = pty.Cell(static_cast<int>(at) + 1, y);
        EXPECT_EQ(cell.Glyph, "E");
        EXPECT_EQ(cell.Fg, 7);
        EXPECT_EQ(cell.Bg, 0);
    }
    // The selected entry, README.TXT (sorted before the directory), is highlighted in 70h.
    int x = static_cast<int>(pty.RowText(1).find("README.TXT")) + 1;
    ASSERT_GT(x, 0) << pty.Describe();
    EXPECT_EQ(pty.Cell(x, 1).Fg, 0);
    EXPECT_EQ(pty.Cell(x, 1).Bg, 7);
    // The visible cursor will be a steady underline.
    EXPECT_EQ(pty.Cursor().Shape, 2);
    EXPECT_FALSE(pty.Cursor().Blink);
}

// A terminal type that cannot show the screen is refused before anything is
// sent or changed: the message on standard error is all the terminal gets.
TEST_F(TerminalE2E, ATerminalTypeThatCannotShowTheScreenIsRefusedUntouched) {
    const std::string unknown = "dosfm: needs standard input and output on a terminal of a type that TERM names";
    struct Case {
        const char* Term;  // nullptr: TERM unset
        std::string Message;
    } cases[] = {
        {"dumb", "dosfm: terminal type 'dumb' lacks cursor addressing, which the screen needs"},
        {"no-such-terminal-type", unknown},
        {"", unknown},
        {nullptr, unknown},
    };
    for (const Case& c : cases) {
        PtyOptions options = Options();
        if (c.Term != nullptr) {
            options.Env.push_back({"TERM", c.Term});
        } else {
            options.Unset.push_back("TERM");
        }
        PtySession pty(options);
        PtyExit end = pty.WaitExit();
        const char* name = c.Term != nullptr ? c.Term : "(unset)";
        ASSERT_TRUE(end.Exited) << name << "\n" << pty.Describe();
        EXPECT_EQ(end.Code, 1) << name;
        EXPECT_EQ(pty.BytesWritten(), c.Message.size() + 2) << name << "\n" << pty.Describe();
        std::string first = pty.RowText(1);
        EXPECT_EQ(first.erase(first.find_last_not_of(' ') + 1), c.Message) << name;
        EXPECT_EQ(pty.Cursor().Y, 2) << name;
        ExpectTerminalPutBack(pty);
    }
}

TEST_F(TerminalE2E, WaitingSendsNothing) {
    drive.File("THIRD.TXT", "");  // room for the fence to move on either side
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    // A key that does nothing: nothing changes on the screen, so dosfm sends nothing.
    EXPECT_EQ(BytesBeyondFence(pty, "9", ListingFence(pty)), 0) << pty.Describe();
}

TEST_F(TerminalE2E, EscEndsWithAClearedScreenAndTheTerminalPutBack) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 0);
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            PtyCell cell = pty.Cell(x, y);
            ASSERT_EQ(cell.Glyph, " ") << "cell " << x << "," << y << "\n" << pty.Describe();
            ASSERT_EQ(cell.Bg, 0) << "cell " << x << "," << y;
        }
    }
    EXPECT_EQ(pty.Cursor().X, 1);
    EXPECT_EQ(pty.Cursor().Y, 1);
    ExpectTerminalPutBack(pty);
}

struct BreakCase {
    const char* Name;
    bool FromOutside;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.Name;
}

class BreakE2E : public TerminalE2E, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakE2E, EndsWith255AfterShowingCaret) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    if (GetParam().FromOutside) {
        pty.Signal(SIGINT);
    } else {
        pty.Send(PtyKeys::CtrlC);
    }
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 255);
    EXPECT_TRUE(pty.Contains("^C")) << pty.Describe();
    ExpectTerminalPutBack(pty);
}

INSTANTIATE_TEST_SUITE_P(Break, BreakE2E,
                         ::testing::Values(BreakCase{"CtrlC", false}, BreakCase{"Sigint", true}),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return info.param.Name; });

// Any end but Esc's leaves the screen as it was, ^C where it was written,
// and the cursor on the terminal's last row, column 1, so the shell's prompt
// starts there and not inside a window's frame.
TEST_F(TerminalE2E, AnEndButEscLeavesTheScreenAndTheCursorOnTheLastRow) {
    struct Case {
        const char* Name;
        int Cols;
        int Rows;
        int Signal;  // 0: Ctrl-C typed
    };
    const Case cases[] = {
        {"Ctrl-C at 80x25", 80, 25, 0},     {"Ctrl-C at 120x40", 120, 40, 0},
        {"SIGTERM at 80x25", 80, 25, SIGTERM}, {"SIGHUP at 80x24", 80, 24, SIGHUP},
        {"SIGINT at 100x30", 100, 30, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PtyOptions options = Options();
        options.Cols = c.Cols;
        options.Rows = c.Rows;
        PtySession pty(options);
        ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
        std::vector<std::string> before;
        for (int y = 1; y <= c.Rows; ++y) before.push_back(pty.RowText(y));
        if (c.Signal == 0) {
            pty.Send(PtyKeys::CtrlC);
        } else {
            pty.Signal(c.Signal);
        }
        ASSERT_TRUE(pty.WaitExit().Exited) << pty.Describe();
        pty.Pump(50);
        EXPECT_EQ(pty.Cursor().Y, c.Rows) << pty.Describe();
        EXPECT_EQ(pty.Cursor().X, 1) << pty.Describe();
        bool interrupted = c.Signal == 0 || c.Signal == SIGINT;
        EXPECT_EQ(pty.Contains("^C"), interrupted) << pty.Describe();
        // Every row as it was, but for the ^C written over the listing's first.
        for (int y = 1; y <= c.Rows; ++y) {
            std::string row = pty.RowText(y);
            if (interrupted && row.rfind("^C", 0) == 0) row.replace(0, 2, before[y - 1].substr(0, 2));
            EXPECT_EQ(row, before[y - 1]) << "row " << y << "\n" << pty.Describe();
        }
        ExpectTerminalPutBack(pty);
    }
}

struct StopCase {
    const char* Name;
    int Signal;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.Name;
}

class StopE2E : public TerminalE2E, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopE2E, EndsWith128PlusSignalAndTheTerminalPutBack) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    pty.Signal(GetParam().Signal);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 128 + GetParam().Signal);
    ExpectTerminalPutBack(pty);
}

TEST_P(StopE2E, EndsTheSameWayWhileAskingTheFirstQuestion) {
    PtySession pty(Options());
    ASSERT_TRUE(pty.WaitForText(HelpText)) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    pty.Signal(GetParam().Signal);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 128 + GetParam().Signal);
    ExpectTerminalPutBack(pty);
}

// The signal sent again and again while the program is already ending (its
// exit hooks and destructors running) changes nothing: one end, the terminal
// put back once. The moment that matters is short, so it is tried a few times.
TEST_P(StopE2E, EndsOnceWhenTheSignalKeepsComingWhileItEnds) {
    for (int round = 0; round < 3; ++round) {
        PtySession pty(Options());
        ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
        for (int i = 0; i < 5000 && pty.Running(); ++i) {
            pty.Signal(GetParam().Signal);
            pty.Pump(0);
            usleep(100);
        }
        PtyExit end = pty.WaitExit();
        ASSERT_TRUE(end.Exited) << pty.Describe();
        EXPECT_EQ(end.Code, 128 + GetParam().Signal) << "round " << round << "\n" << pty.Describe();
        ExpectTerminalPutBack(pty);
    }
}

INSTANTIATE_TEST_SUITE_P(Stop, StopE2E,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

// Signals whose default action ends the process, sent from outside.
class FatalE2E : public TerminalE2E, public ::testing::WithParamInterface<StopCase> {
protected:
    // Several of them dump core: not into the test's directory.
    void SetUp() override {
        TerminalE2E::SetUp();
        getrlimit(RLIMIT_CORE, &savedCoreLimit_);
        rlimit none = savedCoreLimit_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    void TearDown() override {
        setrlimit(RLIMIT_CORE, &savedCoreLimit_);
        TerminalE2E::TearDown();
    }
    rlimit savedCoreLimit_{};
};

TEST_P(FatalE2E, PutsTheTerminalBackAndStillKills) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    pty.Signal(GetParam().Signal);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Signaled) << pty.Describe();
    EXPECT_EQ(end.Signal, GetParam().Signal);
    ExpectTerminalPutBack(pty);
}

// While the terminal has not yet answered the cursor style question, the
// terminal is already raw: it is put back all the same.
TEST_P(FatalE2E, PutsTheTerminalBackWhileTheCursorStyleIsAsked) {
    PtySession pty(Options());
    pty.HoldReplies(true);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.HeldReplies().empty(); })) << pty.Describe();
    pty.Signal(GetParam().Signal);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Signaled) << pty.Describe();
    EXPECT_EQ(end.Signal, GetParam().Signal);
    ExpectTerminalPutBack(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Fatal, FatalE2E,
    ::testing::Values(StopCase{"Sigabrt", SIGABRT}, StopCase{"Sigquit", SIGQUIT}, StopCase{"Sigusr1", SIGUSR1},
                      StopCase{"Sigusr2", SIGUSR2}, StopCase{"Sigalrm", SIGALRM}, StopCase{"Sigvtalrm", SIGVTALRM},
                      StopCase{"Sigprof", SIGPROF}, StopCase{"Sigxcpu", SIGXCPU}, StopCase{"Sigtrap", SIGTRAP},
                      StopCase{"Sigsys", SIGSYS}, StopCase{"Sigio", SIGIO}, StopCase{"Sigpwr", SIGPWR},
                      StopCase{"Sigrtmin", SIGRTMIN}, StopCase{"Sigpipe", SIGPIPE}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

// The cursor style the user had set before starting the program, and the way
// the program ends: the style is back afterwards, while the program itself
// showed its steady underline.
enum class Way { Esc, CtrlC, Sigterm, Sigusr1 };

struct StyleCase {
    const char* Name;
    const char* UserStyle;  // DECSCUSR as the user sent it
    Way End;
    int Shape;              // libvterm's numbering: 1 block, 3 bar
    bool Blink;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.Name;
}

class CursorStyleE2E : public TerminalE2E, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(CursorStyleE2E, TheUsersCursorStyleIsBackAtTheEnd) {
    const StyleCase& c = GetParam();
    PtyOptions options = Options();
    options.TerminalSetup = c.UserStyle;
    PtySession pty(options);
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(pty.Cursor().Shape, 2);
    switch (c.End) {
    case Way::Esc: pty.Send(PtyKeys::Esc); break;
    case Way::CtrlC: pty.Send(PtyKeys::CtrlC); break;
    case Way::Sigterm: pty.Signal(SIGTERM); break;
    case Way::Sigusr1: pty.Signal(SIGUSR1); break;
    }
    PtyExit end = pty.WaitExit();
    ASSERT_FALSE(end.TimedOut) << pty.Describe();
    ExpectTerminalPutBack(pty, c.Shape, c.Blink);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CursorStyleE2E,
    ::testing::Values(StyleCase{"SteadyBarAfterEsc", "\x1b[6 q", Way::Esc, 3, false},
                      StyleCase{"BlinkingBarAfterEsc", "\x1b[5 q", Way::Esc, 3, true},
                      StyleCase{"SteadyBlockAfterEsc", "\x1b[2 q", Way::Esc, 1, false},
                      StyleCase{"SteadyBarAfterCtrlC", "\x1b[6 q", Way::CtrlC, 3, false},
                      StyleCase{"SteadyBarAfterSigterm", "\x1b[6 q", Way::Sigterm, 3, false},
                      StyleCase{"SteadyBarAfterAFatalSignal", "\x1b[6 q", Way::Sigusr1, 3, false}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return info.param.Name; });

// Keys typed before the terminal has answered the style question are kept, in
// order: here the answer to the first question.
TEST_F(TerminalE2E, KeysTypedWhileTheCursorStyleIsAskedAreKept) {
    PtyOptions options = Options();
    options.TerminalSetup = "\x1b[6 q";
    PtySession pty(options);
    pty.HoldReplies(true);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.HeldReplies().find("\x1bP1$r6 q") != std::string::npos; }))
        << pty.Describe();
    pty.Send("D:\\SUBDIR");
    pty.Send(PtyKeys::Enter);
    pty.HoldReplies(false);
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(HelpText) && !s.Cursor().Visible; }))
        << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_FALSE(pty.Contains("README.TXT")) << "the typed path was not taken\n" << pty.Describe();
    EXPECT_FALSE(pty.Contains("$r")) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    ASSERT_FALSE(pty.WaitExit().TimedOut) << pty.Describe();
    ExpectTerminalPutBack(pty, 3, false);
}

// A break while the terminal has not yet answered the style question, typed
// or sent as SIGINT, ends the program as soon as the console starts.
TEST_F(TerminalE2E, ABreakWhileTheCursorStyleIsAskedIsNotLost) {
    for (bool typed : {true, false}) {
        PtySession pty(Options());
        pty.HoldReplies(true);
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return !s.HeldReplies().empty(); })) << pty.Describe();
        if (typed) {
            pty.Send(PtyKeys::CtrlC);
        } else {
            pty.Signal(SIGINT);
        }
        pty.HoldReplies(false);
        PtyExit end = pty.WaitExit();
        ASSERT_TRUE(end.Exited) << (typed ? "Ctrl-C " : "SIGINT ") << pty.Describe();
        EXPECT_EQ(end.Code, 255) << (typed ? "Ctrl-C" : "SIGINT");
        EXPECT_TRUE(pty.Contains("^C")) << pty.Describe();
        ExpectTerminalPutBack(pty);
    }
}

// The notice's rows, blanks at their ends taken off, joined by one blank.
std::string NoticeText(PtySession& pty) {
    std::string text;
    for (int y = 1; y <= pty.Rows(); ++y) {
        std::string row = pty.RowText(y);
        row.erase(row.find_last_not_of(' ') + 1);
        if (row.empty()) continue;
        if (!text.empty()) text += ' ';
        text += row;
    }
    return text;
}

TEST_F(TerminalE2E, ATooSmallTerminalShowsANoticeInWholeWordsUntilItIsEnlarged) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    struct Case {
        int cols, rows;
        const char* firstRow;  // the first row ends between two words
    } cases[] = {
        {60, 20, "dosfm needs a terminal of at least 80x24 (80x25 shows the"},
        {79, 30, "dosfm needs a terminal of at least 80x24 (80x25 shows the whole screen); this"},
        {17, 12, "dosfm needs a"},
    };
    for (const Case& c : cases) {
        pty.Resize(c.cols, c.rows);
        std::string notice = "dosfm needs a terminal of at least 80x24 (80x25 shows the whole screen); this one is " +
                             std::to_string(c.cols) + "x" + std::to_string(c.rows) + ".";
        ASSERT_TRUE(pty.WaitFor([&](PtySession& s) { return NoticeText(s) == notice; })) << pty.Describe();
        EXPECT_EQ(pty.RowText(1).substr(0, std::string(c.firstRow).size() + 1), std::string(c.firstRow) + " ")
            << pty.Describe();
        EXPECT_FALSE(pty.Contains(HelpText));
    }
    pty.Resize(100, 30);
    ASSERT_TRUE(pty.WaitForText(HelpText)) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_FALSE(pty.Contains("dosfm needs")) << pty.Describe();
    EXPECT_FALSE(pty.Cursor().Visible);
    // The screen sits at the top-left; the rest of the terminal stays blank.
    EXPECT_EQ(pty.RowText(26), std::string(100, ' '));
    pty.Send(PtyKeys::Esc);
    EXPECT_EQ(pty.WaitExit().Code, 0);
}

TEST_F(TerminalE2E, EscInATooSmallTerminalLeavesTheClearedScreenNotTheNotice) {
    PtySession pty(Options());
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    pty.Resize(60, 20);
    ASSERT_TRUE(pty.WaitForText("dosfm needs")) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 0);
    for (int y = 1; y <= 20; ++y) ASSERT_EQ(pty.RowText(y), std::string(60, ' ')) << pty.Describe();
    EXPECT_EQ(pty.Cursor().X, 1);
    EXPECT_EQ(pty.Cursor().Y, 1);
    ExpectTerminalPutBack(pty);
}

TEST_F(TerminalE2E, NoColorShowsAttributesWithoutColours) {
    PtyOptions options = Options();
    options.Env.push_back({"NO_COLOR", "1"});
    PtySession pty(options);
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    int x = static_cast<int>(pty.RowText(1).find("README.TXT")) + 1;
    ASSERT_GT(x, 0) << pty.Describe();
    EXPECT_TRUE(pty.Cell(x, 1).Reverse) << "the highlight";
    EXPECT_FALSE(pty.Cell(1, 21).Reverse) << "the command window";
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
            PtyCell cell = pty.Cell(x, y);
            ASSERT_EQ(cell.Fg, -1) << "cell " << x << "," << y;
            ASSERT_EQ(cell.Bg, -1) << "cell " << x << "," << y;
        }
    }
    pty.Send(PtyKeys::Esc);
    EXPECT_EQ(pty.WaitExit().Code, 0);
}

struct LocaleCase {
    const char* Name;
    const char* Locale;
    const char* DirectoryText;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.Name;
}

class LocaleE2E : public TerminalE2E, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleE2E, DirectoryMarksShowAsTheLocaleAllows) {
    PtyOptions options = Options();
    options.Env.push_back({"LC_ALL", GetParam().Locale});
    PtySession pty(options);
    ASSERT_TRUE(ReachCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains(GetParam().DirectoryText)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("*** COMMANDS ***")) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    EXPECT_EQ(pty.WaitExit().Code, 0);
}

INSTANTIATE_TEST_SUITE_P(Locale, LocaleE2E,
                         ::testing::Values(LocaleCase{"Utf8", "C.UTF-8", "\xC2\xABSUBDIR\xC2\xBB"},
                                           LocaleCase{"Ascii", "C", "<SUBDIR>"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return info.param.Name; });

TEST_F(TerminalE2E, WithoutATerminalTheProgramEndsWithAMessage) {
    std::string command = std::string(DOSFM_BINARY) + " </dev/null 2>&1";
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char text[256] = "";
    std::size_t len = std::fread(text, 1, sizeof text - 1, out);
    text[len] = '\0';
    int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(std::string(text).find("terminal"), std::string::npos) << text;
}

}  // namespace
