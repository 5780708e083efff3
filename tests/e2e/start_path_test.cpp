// dosfm PATH as a user starts it: the path answers the first question, shown
// as a typed answer is, and the listing follows. An existing host entry is
// given as the DOS path of the drive that holds it, and its directory is the
// default directory; any other argument is the answer exactly as typed, with
// the outcome of typing it. The terminal is
// tall enough for the status line, which names the path that was listed. A
// path that no drive holds, too long for an answer, or with a "/" that names
// nothing is refused before the terminal is touched.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// The status line's row on a terminal taller than 26 rows.
constexpr int StatusRow = 27;

// The host tree: C: is the temporary directory, D: a directory inside it,
// and dosfm starts at D:'s root.
class StartPathE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.Made());
        base.Dir("other");
        base.File("other/Notes File.txt", "notes\n");
        base.Dir("Drive Dee/sub");
        base.File("Drive Dee/sub/x.txt", "x\n");
        base.Dir("Drive Dee/Long Directory Name");
        base.File("Drive Dee/Long Directory Name/inside.txt", "in\n");
        for (const char* name : {"a.txt", "b.doc", "c.txt"}) base.File(std::string("Drive Dee/") + name, "");
        // What a newcomer types: host names in lower case and a long one.
        base.Dir("Drive Dee/games");
        base.File("Drive Dee/games/config.sys", "files=20\n");
        base.File("Drive Dee/old.txt", "old\n");
        base.Dir("Drive Dee/Photos 2024");
        base.File("Drive Dee/Photos 2024/beach.jpg", "");
    }

    std::string DriveD() const { return base.Path() + "/Drive Dee"; }

    // With no path the first question is asked.
    PtyOptions Options(const std::string& path) const {
        PtyOptions options;
        options.Env = {{"DOSFM_DRIVE_C", base.Path()}, {"DOSFM_DRIVE_D", DriveD()}};
        options.WorkDir = DriveD();
        if (!path.empty()) options.Args = {path};
        options.Rows = 40;
        options.KeepOutput = true;
        return options;
    }

    DriveDir base{"start"};
};

TEST_F(StartPathE2E, ThePathIsTheFirstAnswerAndItsListingTheFirstScreen) {
    struct Case {
        const char* Name;
        std::string Given;
        std::string Answer;  // as the prompt shows it
        std::string Listed;  // as the status line names the path listed
        std::string First;   // the first entry listed
        std::string Absent;  // an entry the listing must not show, if any
    };
    const std::vector<Case> cases = {
        {"a DOS path", "D:\\SUB\\", "D:\\SUB\\", "D:\\SUB\\", ".", "A.TXT"},
        {"a host directory", DriveD() + "/Long Directory Name", "D:\\LONGDI~1\\", "D:\\LONGDI~1\\", ".", "A.TXT"},
        {"a host file", base.Path() + "/other/Notes File.txt", "C:\\OTHER\\NOTESF~1.TXT", "C:\\OTHER\\NOTESF~1.TXT",
         "NOTESF~1.TXT", ""},
        {"a relative path", "sub/../Long Directory Name/inside.txt", "D:\\LONGDI~1\\INSIDE.TXT",
         "D:\\LONGDI~1\\INSIDE.TXT", "INSIDE.TXT", ""},
        // C: holds it as well, but D:'s root is the longer.
        {"a path below the mapped drive D:", DriveD() + "/./", "D:\\", "D:\\", "A.TXT", ""},
        // No host entry has this name: it is the typed answer.
        {"a mask", "*.txt", "*.txt", "D:\\*.TXT", "A.TXT", "B.DOC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PtySession pty(Options(c.Given));
        ASSERT_TRUE(WaitForListing(pty, c.First)) << pty.Describe();
        if (!c.Absent.empty()) {
            EXPECT_FALSE(pty.Contains(c.Absent)) << pty.Describe();
        }
        std::string status = pty.RowText(StatusRow);
        EXPECT_EQ(status.rfind(c.Listed + " ", 0), 0u) << pty.Describe();

        // The answer was shown under the question before the listing came.
        const std::string& out = pty.Output();
        std::size_t asked = out.find(PathQuestion);
        ASSERT_NE(asked, std::string::npos);
        std::size_t answered = out.find(c.Answer, asked);
        ASSERT_NE(answered, std::string::npos) << "the answer was never shown";
        EXPECT_NE(out.find(c.First, answered + c.Answer.size()), std::string::npos) << "no listing after the answer";
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
}

TEST_F(StartPathE2E, APathThatListsNothingLeavesTheQuestionWithTheAnswerCleared) {
    PtySession pty(Options("D:\\NOPE\\"));
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) {
        return PromptRow(s, 5) == PathQuestion && s.Cursor().Visible && s.Cursor().Y == 5 &&
               s.Cursor().X == 2 + static_cast<int>(std::string(PathQuestion).size());
    })) << pty.Describe();
    ASSERT_TRUE(WaitForIdle(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), PathQuestion) << pty.Describe();
    EXPECT_FALSE(pty.Contains("NOPE")) << pty.Describe();
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

TEST_F(StartPathE2E, APathNoDriveHoldsOrTooLongIsRefusedBeforeTheTerminalIsTouched) {
    std::string deep = DriveD();
    for (int i = 0; i < 9; ++i) deep += "/level" + std::to_string(i) + "xx";  // nine 8-character names
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    struct Case {
        const char* Name;
        std::string Given;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"a path no drive holds", "/usr/share", "dosfm: /usr/share: no drive holds this path"},
        {"a path too long", deep, "dosfm: " + deep + ": its DOS path is longer than 79 characters"},
        // A host path mistyped, as ls reports it.
        {"a missing host path", DriveD() + "/projcts", "dosfm: " + DriveD() + "/projcts: No such file or directory"},
        {"a missing relative host path", "games/nope/", "dosfm: games/nope/: No such file or directory"},
        // Its bytes are quoted, never sent as they are.
        {"a path with control bytes", "/\x1b]0;x\x07", "dosfm: /\\x1B]0;x\\x07: No such file or directory"},
        {"an answer longer than a typed line", std::string(127, 'A'),
         "dosfm: " + std::string(127, 'A') + ": longer than the 126 characters an answer holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PtyOptions options = Options(c.Given);
        options.KeepOutput = false;
        PtySession pty(options);
        pty.HoldReplies(true);  // a query of the terminal would leave a reply here
        PtyExit end = pty.WaitExit();
        ASSERT_TRUE(end.Exited) << pty.Describe();
        EXPECT_EQ(end.Code, 2);
        pty.Pump(50);
        EXPECT_EQ((pty.RowText(1) + pty.RowText(2) + pty.RowText(3)).rfind(c.Message, 0), 0u) << pty.Describe();
        EXPECT_EQ(pty.BytesWritten(), c.Message.size() + 2) << pty.Describe();
        EXPECT_EQ(pty.HeldReplies(), "");
        EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));

        PlainRun plain = RunPlain({DOSFM_BINARY, c.Given},
                                  {"DOSFM_DRIVE_C=" + base.Path(), "DOSFM_DRIVE_D=" + DriveD()});
        ASSERT_TRUE(plain.Exited) << plain.Err;
        EXPECT_EQ(plain.Code, 2);
        EXPECT_EQ(plain.Out, "");
        EXPECT_EQ(plain.Err, c.Message + "\n");
    }
}

// The default directory that key 5 shows (a long one goes on on the next
// row), the window closed again.
std::string DefaultDirectory(PtySession& pty) {
    pty.Send("5");
    if (!WaitForHeldMessage(pty)) return "(no information shown)";
    std::string line = PromptRow(pty, 5);
    if (line.size() == 78) line += PromptRow(pty, 6);
    pty.Send("k");
    if (!WaitForCommandLoop(pty)) return "(the listing did not come back)";
    constexpr std::string_view Lead = "Current default directory: ";
    return line.rfind(Lead, 0) == 0 ? line.substr(Lead.size()) : "(" + line + ")";
}

// A host path is also where DOS stands at the start, as if the user had
// changed there before starting: for a file, its directory. One deeper than a
// DOS directory may be (which lists nothing: the question is asked again)
// gives way to the deepest directory above it that fits.
// An answer as typed leaves the default directory where dosfm started. The
// status line, which names the default directory when it is another than the
// listed one, then has nothing to say.
TEST_F(StartPathE2E, AHostPathIsAlsoTheDefaultDirectory) {
    std::string deep = DriveD();
    std::string deepest = "D:";
    for (int i = 0; i < 8; ++i) {
        deep += "/level" + std::to_string(i) + "xx";  // 8-character names, 75 characters in all
        if (i < 7) deepest += "\\LEVEL" + std::to_string(i) + "XX";
    }
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    base.File(deep.substr(base.Path().size() + 1) + "/deep.txt", "");
    struct Case {
        const char* Name;
        std::string Given;
        std::string First;    // the first entry listed; empty: nothing is, D:\ is answered
        std::string Default;  // as key 5 shows it
        bool StatusNamesDefault;
    };
    const std::vector<Case> cases = {
        {"a host directory", DriveD() + "/Long Directory Name", ".", "D:\\LONGDI~1", false},
        {"a host file, on another drive", base.Path() + "/other/Notes File.txt", "NOTESF~1.TXT", "C:\\OTHER", false},
        // A host path although GAMES typed at the question would list the
        // directory as one entry: its contents are listed.
        {"a relative host directory", "games", ".", "D:\\GAMES", false},
        {"a host directory too deep to be a default directory", deep, "", deepest, true},
        {"an answer as typed", "GAMES\\", ".", "D:\\", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PtySession pty(Options(c.Given));
        if (c.First.empty()) {
            ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
            ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
        } else {
            ASSERT_TRUE(WaitForListing(pty, c.First)) << pty.Describe();
        }
        EXPECT_EQ(pty.RowText(StatusRow).find("default directory") != std::string::npos, c.StatusNamesDefault)
            << pty.Describe();
        EXPECT_EQ(DefaultDirectory(pty), c.Default) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
}

// A disk image that becomes a drive is listed at its root, and the default
// directory is that root: a program on the image runs there.
TEST_F(StartPathE2E, ADiskImageMadeADriveIsTheDefaultDirectoryAtItsRoot) {
    std::string image = base.Path() + "/floppy.img";
    PlainRun made = RunPlain({"/bin/sh", "-c", "PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -C -F 12 '" + image +
                                                   "' 1440 && MTOOLS_SKIP_CHECK=1 mmd -i '" + image + "' ::/SUB"});
    if (!made.Exited || made.Code != 0) GTEST_SKIP() << "mkfs.fat and mtools are needed: " << made.Err;
    PtySession pty(Options(image));
    ASSERT_TRUE(WaitForListing(pty, "SUB")) << pty.Describe();
    EXPECT_EQ(pty.RowText(StatusRow).rfind("A:\\ ", 0), 0u) << pty.Describe();
    EXPECT_EQ(DefaultDirectory(pty), "A:\\") << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

// What the user meets: a program run from the listing runs in the directory
// given, and a copy to a bare name lands there.
TEST_F(StartPathE2E, AProgramRunsAndABareCopyLandsInTheDirectoryGiven) {
    base.File("Drive Dee/games/where.sh", "#!/bin/sh\npwd > ran.txt\n");
    ASSERT_EQ(chmod((DriveD() + "/games/where.sh").c_str(), 0755), 0);
    PtySession pty(Options(DriveD() + "/games"));
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();

    ASSERT_TRUE(SelectEntry(pty, "WHERE.SH")) << pty.Describe();
    pty.Send("4");
    ASSERT_TRUE(pty.WaitForText("Enter command line: ")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    EXPECT_EQ(base.Read("Drive Dee/games/ran.txt"), std::filesystem::canonical(DriveD() + "/games").string() + "\n");

    ASSERT_TRUE(SelectEntry(pty, "CONFIG.SYS")) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\GAMES\\CONFIG.SYS to: ")) << pty.Describe();
    pty.Send("R2.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    EXPECT_EQ(base.Read("Drive Dee/games/r2.txt"), "files=20\n");
    EXPECT_FALSE(base.Exists("Drive Dee/r2.txt"));
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
}

// The argument and the same text typed at the first question give the same
// screen: the same listing, or the same question asked again, with the same
// status line; relative to the same current directory.
TEST_F(StartPathE2E, AnArgumentThatNamesNoHostEntryIsTheTypedAnswer) {
    struct Case {
        const char* Name;
        std::string Text;
        bool Lists;  // false: it lists nothing and the question is asked again
    };
    const std::vector<Case> cases = {
        {"a host directory named in upper case", "GAMES", true},
        {"an alias of a long host name", "PHOTOS~1\\", true},
        {"a file in a host directory, both in upper case", "GAMES\\CONFIG.SYS", true},
        {"a host file named in upper case", "OLD.TXT", true},
        {"a directory's contents in lower case", "games\\", true},
        {"a mask", "*.TXT", true},
        {"a path from the drive's root", "\\GAMES\\", true},
        {"a DOS path on another drive", "C:\\OTHER\\", true},
        {"a name that lists nothing", "NOPE.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto settled = [&](PtySession& pty) {
            if (c.Lists) return WaitForCommandLoop(pty);
            return pty.WaitFor([](PtySession& s) { return PromptRow(s, 5) == PathQuestion; }) && WaitForIdle(pty);
        };
        PtySession given(Options(c.Text));
        ASSERT_TRUE(settled(given)) << given.Describe();
        std::string screen = given.ScreenText();
        // Esc at the question clears its line: a listing first, then Esc.
        auto end = [&](PtySession& pty) { return (c.Lists || ListPath(pty, "D:\\", "A.TXT")) && EndWithEsc(pty); };
        EXPECT_TRUE(end(given)) << given.Describe();

        PtySession typed(Options(""));
        ASSERT_TRUE(WaitForQuestion(typed, PathQuestion)) << typed.Describe();
        typed.Send(c.Text + "\r");
        ASSERT_TRUE(settled(typed)) << typed.Describe();
        EXPECT_EQ(screen, typed.ScreenText()) << "given:\n" << screen << "\ntyped:\n" << typed.Describe();
        EXPECT_TRUE(end(typed)) << typed.Describe();
    }
}

}  // namespace
