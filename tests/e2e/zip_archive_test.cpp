// A ZIP archive made by zip as drive D:, worked on through the keys: its
// names (a long one as its alias) listed with their sizes, a file typed and
// copied out, a copy in, a rename, a delete, a directory made and removed,
// each leaving an archive that unzip -t finds whole; an encrypted entry
// refused with its cause; and the archive given as the start path.

#include <gtest/gtest.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

bool Shell(const std::string& command) {
    PlainRun run = RunPlain({"/bin/sh", "-c", command + " >/dev/null 2>&1"});
    return run.Exited && run.Code == 0;
}

// unzip -t finds every entry whole, and the listing of zipinfo has the name.
bool Whole(const std::string& archive) { return Shell("unzip -tq '" + archive + "'"); }
bool Holds(const std::string& archive, const std::string& name) {
    return Shell("zipinfo -1 '" + archive + "' | grep -qxF '" + name + "'");
}

class ZipArchiveE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Shell("command -v zip && command -v unzip && command -v zipinfo")) GTEST_SKIP() << "zip and unzip are needed";
        ASSERT_TRUE(host.Made());
        ASSERT_TRUE(tree.Made());
        tree.File("README.TXT", "hello from the zip\r\n");
        tree.File("Long Name file.data", "long\r\n");
        tree.Dir("GAMES");
        tree.File("GAMES/PLAY.TXT", "play\r\n");
        archive = host.Path() + "/game.zip";
        ASSERT_TRUE(Shell("cd '" + tree.Path() + "' && zip -q -X -r '" + archive + "' ."));
    }

    PtyOptions Options() const {
        PtyOptions options;
        options.Env = {{"DOSFM_DRIVE_C", host.Path()}, {"DOSFM_DRIVE_D", archive}};
        options.WorkDir = host.Path();
        return options;
    }

    DriveDir host{"ziphost"};
    DriveDir tree{"ziptree"};
    std::string archive;
};

}  // namespace

TEST_F(ZipArchiveE2E, AnArchiveWorksThroughTheKeys) {
    host.File("note.txt", "a note\r\n");
    PtySession pty(Options());
    // A copy into the archive from the host drive.
    ASSERT_TRUE(ListPath(pty, "C:\\", "GAME.ZIP")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "NOTE.TXT")) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file C:\\NOTE.TXT to: ")) << pty.Describe();
    pty.Send("D:\\GAMES\\NOTE.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, "GAME.ZIP")) << pty.Describe();
    EXPECT_TRUE(Holds(archive, "GAMES/NOTE.TXT"));
    EXPECT_TRUE(Whole(archive));

    // The archive's root: files with their sizes, the long name as its
    // alias, the directory between the marks.
    pty.Send("1");
    ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
    pty.Send("D:\\\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("README.TXT     20")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("LONGNA~1.DAT   6")) << pty.Describe();
    EXPECT_TRUE(pty.Contains(DirOpen + "GAMES" + DirClose)) << pty.Describe();

    // Type, and copy out to the host drive.
    ASSERT_TRUE(SelectEntry(pty, "README.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("hello from the zip")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(pty.WaitForText("Copy file D:\\README.TXT to: ")) << pty.Describe();
    pty.Send("C:\\OUT.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_EQ(host.Read("out.txt"), "hello from the zip\r\n");

    // Rename, then delete, each a whole archive after it.
    ASSERT_TRUE(SelectEntry(pty, "README.TXT")) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(pty.WaitForText("Rename D:\\README.TXT to: ")) << pty.Describe();
    pty.Send("READ.ME\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("READ.ME        20")) << pty.Describe();
    EXPECT_TRUE(Holds(archive, "READ.ME"));
    EXPECT_FALSE(Holds(archive, "README.TXT"));
    EXPECT_TRUE(Whole(archive));
    ASSERT_TRUE(SelectEntry(pty, "READ.ME")) << pty.Describe();
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(pty.WaitForText("Are you sure you want to delete D:\\READ.ME? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_FALSE(Holds(archive, "READ.ME"));
    EXPECT_TRUE(Whole(archive));

    // A directory made and removed.
    pty.Send("7");
    ASSERT_TRUE(pty.WaitForText("Enter directory to create: ")) << pty.Describe();
    pty.Send("NEWDIR\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains(DirOpen + "NEWDIR" + DirClose)) << pty.Describe();
    EXPECT_TRUE(Holds(archive, "NEWDIR/"));
    EXPECT_TRUE(Whole(archive));
    ASSERT_TRUE(SelectEntry(pty, "NEWDIR")) << pty.Describe();
    pty.Send("8");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_FALSE(Holds(archive, "NEWDIR/"));
    EXPECT_TRUE(Whole(archive));

    EXPECT_TRUE(EndWithEsc(pty));
}

// An encrypted entry is listed, and typing it says why it cannot be shown.
TEST_F(ZipArchiveE2E, AnEncryptedEntryIsRefusedWithItsCause) {
    ASSERT_TRUE(Shell("rm -f '" + archive + "' && cd '" + tree.Path() + "' && zip -q -X -P secret -r '" + archive + "' ."));
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "GAMES")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "README.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), "Error #1 in typing") << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 6), "The file is encrypted in its ZIP archive, so it cannot be shown.") << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
}

// dosfm game.zip: the archive that no drive holds becomes the first free
// drive from D: and its root is the first listing.
TEST_F(ZipArchiveE2E, AnArchiveGivenAsTheStartPathIsListedAsADrive) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_C", host.Path()}};
    options.WorkDir = host.Path();
    options.Args = {archive};
    options.Rows = 40;
    PtySession pty(options);
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("README.TXT")) << pty.Describe();
    EXPECT_EQ(pty.RowText(27).rfind("D:\\ ", 0), 0u) << pty.Describe();
}
