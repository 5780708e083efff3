// The command line as a user meets it: --help and --version answered with no
// terminal at all, anything else refused with exit 2 before the terminal is
// touched.

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
