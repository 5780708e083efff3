// The command line and the environment as a user meets them: --help and
// --version answered with no terminal at all, anything else refused with exit
// 2, and a drive variable that names no directory refused with exit 1, both
// before the terminal is touched.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/pty_session.h"

namespace {

TEST(CommandLineE2E, HelpAndVersionNeedNoTerminal) {
    // TERM unset as well: nothing of the terminal is looked at.
    PlainRun version = RunPlain({DOSFM_BINARY, "--version"}, {"TERM=", "DOSFM_DRIVE_D=/nonexistent"});
    ASSERT_TRUE(version.Exited) << version.Err;
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out.rfind("dosfm ", 0), 0u) << version.Out;
    EXPECT_EQ(version.Err, "");

    PlainRun help = RunPlain({DOSFM_BINARY, "--help"}, {"TERM=dumb"});
    ASSERT_TRUE(help.Exited) << help.Err;
    EXPECT_EQ(help.Code, 0);
    EXPECT_EQ(help.Out.rfind("Usage: dosfm", 0), 0u) << help.Out;
    EXPECT_EQ(help.Err, "");
}

TEST(CommandLineE2E, AnyOtherArgumentEndsWithTwoAndTheUsageOnStandardError) {
    PlainRun bad = RunPlain({DOSFM_BINARY, "--colour"});
    ASSERT_TRUE(bad.Exited) << bad.Err;
    EXPECT_EQ(bad.Code, 2);
    EXPECT_EQ(bad.Out, "");
    EXPECT_EQ(bad.Err.rfind("dosfm: unknown argument '--colour'\n", 0), 0u) << bad.Err;
    EXPECT_NE(bad.Err.find("Usage: dosfm"), std::string::npos) << bad.Err;
}

TEST(CommandLineE2E, AnArgumentInATerminalLeavesTheTerminalAlone) {
    DriveDir drive("args");
    ASSERT_TRUE(drive.Made());
    PtyOptions options = drive.Options();
    options.Args = {"--bogus"};
    PtySession pty(options);
    PtyExit end = pty.WaitExit();
    ASSERT_TRUE(end.Exited) << pty.Describe();
    EXPECT_EQ(end.Code, 2);
    EXPECT_TRUE(pty.Contains("unknown argument")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("COMMANDS")) << pty.Describe();
    EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));
}

TEST(CommandLineE2E, ADriveThatIsNeitherADirectoryNorADiskEndsWithOneAndLeavesTheTerminalAlone) {
    DriveDir drive("baddrive");
    ASSERT_TRUE(drive.Made());
    drive.File("file.txt", "text");
    const std::string dir = drive.Path();
    ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/loop").c_str(), (dir + "/loop").c_str()), 0);
    struct Case {
        std::string value;
        std::string shown;  // as the message gives it
        std::string why = "No such file or directory";
    };
    const std::vector<Case> cases = {
        {dir + "/file.txt", dir + "/file.txt", "not a FAT disk image or a CD image"},
        {"/dev/null", "/dev/null", "not a directory"},
        {dir + "/missing", dir + "/missing"},
        {dir + "/dangling", dir + "/dangling"},
        {dir + "/loop", dir + "/loop", "Too many levels of symbolic links"},
        {"/x\x1b[2J\x1b]0;title\x07", "/x\\x1B[2J\\x1B]0;title\\x07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string message = "dosfm: DOSFM_DRIVE_C: " + c.shown + ": " + c.why;
        PtyOptions options = drive.Options();
        options.Env.emplace_back("DOSFM_DRIVE_C", c.value);
        PtySession pty(options);
        pty.HoldReplies(true);  // a query of the terminal would leave a reply here
        PtyExit end = pty.WaitExit();
        ASSERT_TRUE(end.Exited) << pty.Describe();
        EXPECT_EQ(end.Code, 1);
        pty.Pump(50);
        // The message and its line end are all that reached the terminal.
        EXPECT_EQ((pty.RowText(1) + pty.RowText(2)).substr(0, message.size()), message) << pty.Describe();
        EXPECT_EQ(pty.BytesWritten(), message.size() + 2) << pty.Describe();
        EXPECT_EQ(pty.HeldReplies(), "");
        EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));

        PlainRun plain = RunPlain({DOSFM_BINARY}, {"DOSFM_DRIVE_C=" + c.value});
        ASSERT_TRUE(plain.Exited) << plain.Err;
        EXPECT_EQ(plain.Code, 1);
        EXPECT_EQ(plain.Out, "");
        EXPECT_EQ(plain.Err, message + "\n");
    }
}

}  // namespace
