// A CD image made by xorriso as drive D:, worked on through the keys: its
// names (a long one as its alias) listed as read-only files, between the
// marks as every entry that is not a plain archived file is, and so with
// the keys' directory meaning (the file operations test typing and copying
// a CD's files); the disk's figures with nothing free, a directory made in
// silence, a directory entered, a copy onto the CD refused with its cause;
// and the image given as the start path.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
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

class CdImageE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Shell("command -v xorriso")) GTEST_SKIP() << "xorriso is needed";
        ASSERT_TRUE(host.Made());
        ASSERT_TRUE(tree.Made());
        tree.File("readme.txt", "hello from the cd\r\n");
        tree.File("Long_Name_file.data", "long\r\n");
        tree.Dir("games");
        tree.File("games/play.txt", "play\r\n");
        image = host.Path() + "/disc.iso";
        ASSERT_TRUE(Shell("xorriso -outdev '" + image +
                          "' -rockridge off -joliet off -compliance iso_9660_level=2:lowercase -volid DISC -map '" +
                          tree.Path() + "' /"));
    }

    // The volume space size of the primary descriptor times its block size.
    std::uint64_t VolumeBytes() const {
        std::ifstream in(image, std::ios::binary);
        unsigned char field[4] = {};
        in.seekg(16 * 2048 + 80);
        in.read(reinterpret_cast<char*>(field), 4);
        return (std::uint64_t(field[0]) | std::uint64_t(field[1]) << 8 | std::uint64_t(field[2]) << 16 |
                std::uint64_t(field[3]) << 24) * 2048;
    }

    PtyOptions Options() const {
        PtyOptions options;
        options.Env = {{"DOSFM_DRIVE_C", host.Path()}, {"DOSFM_DRIVE_D", image}};
        options.WorkDir = host.Path();
        return options;
    }

    DriveDir host{"cdhost"};
    DriveDir tree{"cdtree"};
    std::string image;
};

}  // namespace

TEST_F(CdImageE2E, ACdImageWorksThroughTheKeys) {
    host.File("note.txt", "a note\r\n");
    PtySession pty(Options());
    // A copy onto the CD from the host drive is refused, and says why.
    ASSERT_TRUE(ListPath(pty, "C:\\", "DISC.ISO")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "NOTE.TXT")) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file C:\\NOTE.TXT to: ")) << pty.Describe();
    pty.Send("D:\\NOTE.TXT\r");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 6), "Error #4 in copying") << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 7), "That drive is a CD image, which cannot be written; nothing was created.")
        << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    // The CD's root: plain files with their sizes, the long name as its
    // alias, the directory between the marks.
    pty.Send("1");
    ASSERT_TRUE(WaitForQuestion(pty, PathQuestion)) << pty.Describe();
    pty.Send("D:\\\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("README.TXT     19")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("LONG_N~1.DAT   6")) << pty.Describe();
    EXPECT_TRUE(pty.Contains(DirOpen + "GAMES" + DirClose)) << pty.Describe();

    // Type, and copy out to the host drive.
    ASSERT_TRUE(SelectEntry(pty, "README.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("hello from the cd")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(pty.WaitForText("Copy file D:\\README.TXT to: ")) << pty.Describe();
    pty.Send("C:\\OUT.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_EQ(host.Read("out.txt"), "hello from the cd\r\n");

    // A rename of a CD file is refused, and says why.
    ASSERT_TRUE(SelectEntry(pty, "README.TXT")) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(pty.WaitForText("Rename D:\\README.TXT to: ")) << pty.Describe();
    pty.Send("NEW.TXT\r");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 6), "Error #4 in renaming") << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    // Information: nothing free of the volume's size.
    pty.Send("5");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    std::string size = std::to_string(VolumeBytes());
    EXPECT_TRUE(pty.Contains("0 of " + size + " bytes free.")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    // Make dir is refused silently.
    pty.Send("7");
    ASSERT_TRUE(pty.WaitForText("Enter directory to create: ")) << pty.Describe();
    pty.Send("D:\\NEWDIR\r");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_FALSE(pty.Contains("Error")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("NEWDIR")) << pty.Describe();

    // Into a directory.
    ASSERT_TRUE(SelectEntry(pty, "GAMES")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("PLAY.TXT")) << pty.Describe();
    EXPECT_FALSE(pty.Contains(DirOpen + "PLAY.TXT")) << pty.Describe();

    EXPECT_TRUE(EndWithEsc(pty));
}

// dosfm disc.iso: the image that no drive holds becomes the first free
// drive from D: and its root is the first listing.
TEST_F(CdImageE2E, AnImageGivenAsTheStartPathIsListedAsADrive) {
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_C", host.Path()}};
    options.WorkDir = host.Path();
    options.Args = {image};
    options.Rows = 40;
    PtySession pty(options);
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("README.TXT")) << pty.Describe();
    EXPECT_EQ(pty.RowText(27).rfind("D:\\ ", 0), 0u) << pty.Describe();
}
