// A floppy image as drive A:, worked on through the keys as any drive: its own
// names, sizes and attributes listed, files copied in and out, renamed,
// typed and deleted, a directory made and removed, the disk's figures shown.
// After every change, fsck.fat finds the image clean and mtools reads back
// what dosfm wrote.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"

namespace {

// fsck.fat -n found nothing wrong but clusters that no entry owns, the free
// count that leaves wrong, and a second FAT copy behind the first (an ending
// between the writes of the copies): what an interrupted write may leave.
bool OnlyLostClusters(const std::string& report) {
    std::size_t end = 0;
    for (std::size_t at = 0; at < report.size(); at = end + 1) {
        end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        std::string line = report.substr(at, end - at);
        bool known = line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.find(" files, ") != std::string::npos ||
                     line.rfind("Leaving filesystem unchanged", 0) == 0 ||
                     (line.rfind("Reclaimed ", 0) == 0 && line.find(" unused cluster") != std::string::npos) ||
                     line.find("Free cluster summary wrong") != std::string::npos ||
                     line.rfind("  Auto-correcting", 0) == 0 || line == "FATs differ but appear to be intact." ||
                     line == "  Using first FAT.";
        if (!known) return false;
    }
    return true;
}

bool Have(const char* tool) {
    return RunShell(std::string("command -v ") + tool).Ok;
}

class DiskImageE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("mkfs.fat") || !Have("mcopy") || !Have("fsck.fat")) GTEST_SKIP() << "dosfstools and mtools are needed";
        ASSERT_TRUE(drive.Made());
        image = drive.Path() + "/floppy.img";
        ASSERT_TRUE(RunShell("mkfs.fat -C -F 12 -n FLOPPY '" + image + "' 1440").Ok);
        drive.File("note.txt", "a note\r\n");
        Put("hello.txt", "hello from the floppy\r\n");
        ASSERT_TRUE(Mtools("mmd ::/GAMES").Ok);
        Put("HIDDEN.SYS", "hidden");
        ASSERT_TRUE(Mtools("mattrib +h ::/HIDDEN.SYS").Ok);
        Put("OLD.TXT", "old");
        ASSERT_TRUE(Mtools("mattrib -a ::/OLD.TXT").Ok);
    }

    ShellRan Mtools(const std::string& command) {
        return RunShell("MTOOLS_SKIP_CHECK=1 " + command.substr(0, command.find(' ')) + " -i '" + image + "'" +
                   command.substr(command.find(' ')));
    }

    void Put(const std::string& dosName, const std::string& content) {
        std::string host = drive.Path() + "/put.tmp";
        FILE* f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        ASSERT_TRUE(Mtools("mcopy '" + host + "' ::/" + dosName).Ok);
        unlink(host.c_str());
    }

    // The image is clean to fsck.fat, which changes nothing.
    void ExpectClean() {
        ShellRan fsck = RunShell("fsck.fat -n '" + image + "'");
        EXPECT_TRUE(fsck.Ok) << fsck.Out;
    }

    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        options.Env.emplace_back("DOSFM_DRIVE_A", image);
        return options;
    }

    DriveDir drive{"image"};
    std::string image;
};

}  // namespace

TEST_F(DiskImageE2E, AFloppyWorksThroughTheKeys) {
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "A:\\", "GAMES")) << pty.Describe();
    // The disk's own names; the hidden file stays out, the file whose archive
    // bit is clear shows between the marks.
    EXPECT_TRUE(pty.Contains("HELLO.TXT      23")) << pty.Describe();
    EXPECT_TRUE(pty.Contains(DirOpen + "OLD.TXT" + DirClose)) << pty.Describe();
    EXPECT_FALSE(pty.Contains("HIDDEN")) << pty.Describe();

    // Type.
    ASSERT_TRUE(SelectEntry(pty, "HELLO.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains("hello from the floppy")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    // Copy out to the host drive, and in from it.
    pty.Send("3");
    ASSERT_TRUE(pty.WaitForText("Copy file A:\\HELLO.TXT to: ")) << pty.Describe();
    pty.Send("D:\\OUT.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_EQ(drive.Read("out.txt"), "hello from the floppy\r\n");
    pty.Send("6");
    ASSERT_TRUE(pty.WaitForText("Enter new default directory: ")) << pty.Describe();
    pty.Send("A:\\\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();

    // Make a directory, rename a file into it, remove another.
    pty.Send("7");
    ASSERT_TRUE(pty.WaitForText("Enter directory to create: ")) << pty.Describe();
    pty.Send("NEWDIR\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    ExpectClean();
    ASSERT_TRUE(SelectEntry(pty, "HELLO.TXT")) << pty.Describe();
    pty.Send("2");
    ASSERT_TRUE(pty.WaitForText("Rename A:\\HELLO.TXT to: ")) << pty.Describe();
    pty.Send("NEWDIR\\MOVED.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    ExpectClean();
    EXPECT_EQ(Mtools("mtype ::/NEWDIR/MOVED.TXT").Out, "hello from the floppy\r\n");
    ASSERT_TRUE(SelectEntry(pty, "GAMES")) << pty.Describe();
    pty.Send("8");
    ASSERT_TRUE(WaitForListing(pty, "NEWDIR")) << pty.Describe();
    ExpectClean();
    EXPECT_FALSE(Mtools("mdir ::/GAMES").Ok);

    // Information: the disk's own figures.
    pty.Send("5");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_TRUE(pty.Contains(" of 1457664 bytes free.")) << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    // Into the new directory, delete the file moved there.
    ASSERT_TRUE(SelectEntry(pty, "NEWDIR")) << pty.Describe();
    pty.Send(PtyKeys::Enter);
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "MOVED.TXT")) << pty.Describe();
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(pty.WaitForText("Are you sure you want to delete A:\\NEWDIR\\MOVED.TXT? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    ExpectClean();
    EXPECT_TRUE(EndWithEsc(pty));
    ExpectClean();
    EXPECT_EQ(Mtools("mdir -b ::/NEWDIR").Out, "");
}

TEST_F(DiskImageE2E, ACopyInIsReadBackByMtools) {
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "FLOPPY.IMG")) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "NOTE.TXT")) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(pty.WaitForText("Copy file D:\\NOTE.TXT to: ")) << pty.Describe();
    pty.Send("A:\\NOTE.TXT\r");
    ASSERT_TRUE(WaitForListing(pty, "FLOPPY.IMG")) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty));
    ExpectClean();
    EXPECT_EQ(Mtools("mtype ::/NOTE.TXT").Out, "a note\r\n");
}

// dosfm floppy.img: the image that no drive holds becomes A: and its root
// is the first listing; the status line names it.
TEST_F(DiskImageE2E, AnImageGivenAsTheStartPathIsListedAsADrive) {
    PtyOptions options = drive.Options();
    options.Args = {image};
    options.Rows = 40;
    PtySession pty(options);
    ASSERT_TRUE(WaitForListing(pty, "GAMES")) << pty.Describe();
    EXPECT_TRUE(pty.Contains("HELLO.TXT")) << pty.Describe();
    EXPECT_EQ(pty.RowText(27).rfind("A:\\ ", 0), 0u) << pty.Describe();
}

TEST_F(DiskImageE2E, AFileThatHoldsNoFatFileSystemIsRefusedAtStart) {
    drive.File("plain.img", std::string(4096, 'x'));
    PtyOptions options = drive.Options();
    options.Env.emplace_back("DOSFM_DRIVE_A", drive.Path() + "/plain.img");
    PtySession pty(options);
    PtyExit end = pty.WaitExit();
    EXPECT_TRUE(end.Exited && end.Code == 1) << pty.Describe();
    EXPECT_TRUE(pty.Contains("DOSFM_DRIVE_A")) << pty.Describe();
}

// A long copy onto a FAT32 image, given up with Esc, and one ended by
// SIGTERM: no target is left on the disk. Esc removes it whole, so the disk
// is clean; the end by a signal leaves a file that never had an entry, its
// clusters lost, as fsck.fat may find and nothing else.
TEST_F(DiskImageE2E, ACopyOntoAnImageGivenUpOrEndedLeavesNoTarget) {
    std::string large = drive.Path() + "/large.img";
    // Large enough that even an optimised build is still copying when the
    // progress shows, after half a second.
    ASSERT_TRUE(RunShell("mkfs.fat -C -F 32 '" + large + "' 4194304").Ok);
    ASSERT_TRUE(RunShell("truncate -s 3G '" + drive.Path() + "/big.bin'").Ok);
    PtyOptions options = drive.Options();
    options.Env.emplace_back("DOSFM_DRIVE_B", large);
    for (bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "SIGTERM");
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "D:\\", "BIG.BIN")) << pty.Describe();
        pty.Send("3");
        ASSERT_TRUE(pty.WaitForText("Copy file D:\\BIG.BIN to: ")) << pty.Describe();
        pty.Send("B:\\BIG.BIN\r");
        ASSERT_TRUE(pty.WaitForText("bytes copied")) << pty.Describe();
        if (byEsc) {
            pty.Send(PtyKeys::Esc);
            ASSERT_TRUE(WaitForListing(pty, "BIG.BIN")) << pty.Describe();
            EXPECT_TRUE(EndWithEsc(pty));
        } else {
            kill(pty.Pid(), SIGTERM);
            PtyExit end = pty.WaitExit();
            EXPECT_TRUE(end.Exited && end.Code == 128 + SIGTERM) << pty.Describe();
        }
        ShellRan dir = RunShell("MTOOLS_SKIP_CHECK=1 mdir -b -i '" + large + "' ::/");
        EXPECT_EQ(dir.Out.find("BIG"), std::string::npos) << dir.Out;
        ShellRan fsck = RunShell("fsck.fat -n '" + large + "'");
        if (byEsc) {
            EXPECT_TRUE(fsck.Ok) << fsck.Out;
        } else {
            // Only lost clusters, and the free count that goes with them.
            EXPECT_TRUE(OnlyLostClusters(fsck.Out)) << fsck.Out;
        }
    }
}
