// A command acts on the entry the user saw, or fails: another program adds or
// removes host entries between the listing and the key, and the DOS name on
// the screen still names the entry it was listed for, never another one.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// Prints its own name into a file "ran" beside it when run.
std::string Script(const std::string& name) {
    return "#!/bin/sh\necho " + name + " > \"$(dirname \"$0\")/ran\"\n";
}

class StaleNamesE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(drive.Made()); }

    void Program(const std::string& host) {
        drive.File(host, Script(host));
        ASSERT_EQ(chmod((drive.Path() + "/" + host).c_str(), 0755), 0);
    }

    void Remove(const std::string& host) { ASSERT_EQ(unlink((drive.Path() + "/" + host).c_str()), 0) << host; }

    DriveDir drive{"stale"};
};

}  // namespace

TEST_F(StaleNamesE2E, ANameAddedBeforeTheSelectionTakesNoNumberShown) {
    drive.File("Long File One.txt", "one");
    drive.File("Long File Two.txt", "two");
    drive.File("LONGFI~1.TXT", "real");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "LONGFI~1.TXT")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "LONGFI~2.TXT")) << pty.Describe();
    drive.File("Long File Aaa.txt", "aaa");
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(pty.WaitForText("Are you sure you want to delete D:\\LONGFI~2.TXT? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForListing(pty, "LONGFI~1.TXT")) << pty.Describe();
    EXPECT_FALSE(drive.Exists("Long File One.txt"));
    EXPECT_EQ(drive.Read("Long File Aaa.txt"), "aaa");
    EXPECT_EQ(drive.Read("Long File Two.txt"), "two");
    EXPECT_EQ(drive.Read("LONGFI~1.TXT"), "real");
    // The newcomer is listed under a number no one has seen.
    EXPECT_TRUE(pty.Contains("LONGFI~3.TXT")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("LONGFI~4.TXT")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("LONGFI~2.TXT")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

TEST_F(StaleNamesE2E, TheEnteredDirectoryStaysTheOneEntered) {
    drive.Dir("My Documents B");
    drive.File("My Documents B/README.TXT", "b");
    drive.File("My Documents B/NOTES.TXT", "notes");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "MYDOCU~1")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "README.TXT")) << pty.Describe();
    drive.Dir("My Documents A");
    drive.File("My Documents A/README.TXT", "a");
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(pty.WaitForText("Are you sure you want to delete D:\\MYDOCU~1\\README.TXT? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    EXPECT_FALSE(drive.Exists("My Documents B/README.TXT"));
    EXPECT_EQ(drive.Read("My Documents A/README.TXT"), "a");
    // Still the directory entered: its other file, and not the newcomer's.
    EXPECT_TRUE(pty.Contains("NOTES.TXT")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("README.TXT")) << pty.Describe();
    // Back up: both directories, the entered one first.
    ASSERT_TRUE(SelectEntry(pty, "..")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, "MYDOCU~1")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("MYDOCU~2")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

// The entry selected is removed by another program before the key: each
// command fails as for a missing file and touches the entry that now sorts
// where it was (today's LONGFI~1.TXT, were names worked out afresh) not at all.
struct GoneCase {
    const char* Name;
    const char* Keys;      // the command key and its answer
    const char* Question;  // the question the key asks first, where it stays until the error
    const char* Error;     // the error line held, or "" for a command that says nothing
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.Name;
}

class GoneEntryE2E : public StaleNamesE2E, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneEntryE2E, ACommandOnAGoneEntryFailsAndTouchesNoOther) {
    const GoneCase& c = GetParam();
    Program("Long File One.sh");
    Program("Long File Two.sh");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "LONGFI~1.SH")) << pty.Describe();
    Remove("Long File One.sh");
    pty.Send(c.Keys);
    if (c.Question[0] != '\0') {
        ASSERT_TRUE(pty.WaitForText(c.Question)) << pty.Describe();
    }
    if (c.Error[0] != '\0') {
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_TRUE(pty.Contains(c.Error)) << pty.Describe();
        pty.Send("k");
    }
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_EQ(drive.Read("Long File Two.sh"), Script("Long File Two.sh"));
    EXPECT_FALSE(drive.Exists("ran")) << drive.Read("ran");
    EXPECT_FALSE(drive.Exists("new.sh"));
    EXPECT_FALSE(drive.Exists("copy.sh"));
    EXPECT_TRUE(EndWithEsc(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, GoneEntryE2E,
    ::testing::Values(GoneCase{"Rename", "2new.sh\r", "Rename D:\\LONGFI~1.SH to: ", "Error #1 in renaming"},
                      GoneCase{"Copy", "3copy.sh\r", "Copy file D:\\LONGFI~1.SH to: ", "Error #1 in copying"},
                      GoneCase{"Delete", "\x1b[3~y\r", "Are you sure you want to delete D:\\LONGFI~1.SH? (Y/N)",
                               "Error #1 in deleting"},
                      GoneCase{"Type", "\r", "", "Error #1 in typing"},
                      GoneCase{"Run", "4\r", "", ""}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.Name); });
