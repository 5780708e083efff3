// Host drives on file systems without the newest calls, in a real terminal:
// bindfs (no O_TMPFILE, no RENAME_NOREPLACE) and fusefat (no hard links
// either), mounted for the test. A copy there is whole under its name and a
// rename works; the hidden file that a killed copy leaves is removed by the
// next dosfm that lists its directory. And the copies whose source is not a
// plain file of a plain disk: a file of /proc, which reports no size, and a
// sparse file copied to another file system, whose holes stay holes. A disk
// with no free block but free inodes keeps the 0-byte target.

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/entry_command.h"
#include "e2e/support/host_file.h"
#include "e2e/support/private_mount.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"
#include "platform/host/fuse_mount.h"
#include "support/shell_command.h"

namespace {

// Bytes that differ from one offset to the next, so a piece out of place shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

// The hidden files of copies in a directory.
std::vector<std::string> HiddenParts(const std::string& dir) {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return found;
    while (dirent* e = readdir(d)) {
        if (std::string(e->d_name).rfind(".dosfm-", 0) == 0) found.push_back(e->d_name);
    }
    closedir(d);
    return found;
}

// D: holds the files to copy; E: is a FUSE file system.
class FuseDriveE2E : public ::testing::TestWithParam<FuseMount::Kind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        ASSERT_TRUE(work.Made());
        work.Dir("b");
        fuse = std::make_unique<FuseMount>(GetParam(), work.Path() + "/b", work.Path() + "/m");
        if (!fuse->Why().empty()) GTEST_SKIP() << "no " << FuseMount::Name(GetParam()) << " here: " << fuse->Why();
    }
    void TearDown() override { fuse.reset(); }

    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        options.Env.push_back({"DOSFM_DRIVE_E", fuse->Path()});
        return options;
    }
    std::string OnE(const std::string& name) const { return fuse->Path() + "/" + name; }

    DriveDir drive{"fuse-d"};
    DriveDir work{"fuse-e"};
    std::unique_ptr<FuseMount> fuse;  // unmounted before work is removed
};

std::string KindName(const ::testing::TestParamInfo<FuseMount::Kind>& info) {
    return FuseMount::Name(info.param);
}

// A copy there used to end dosfm with "Runtime error 005", and a rename was
// refused.
TEST_P(FuseDriveE2E, ACopyIsWholeUnderItsNameAndARenameWorks) {
    const std::string bytes = Pattern(300000);
    drive.File("big.bin", bytes);
    {
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, "D:\\", "BIG.BIN")) << pty.Describe();
        EntryCommandCase copy{"copy", "BIG.BIN", "3", "Copy file D:\\BIG.BIN to: ", "E:\\BIG.BIN"};
        EXPECT_EQ(RunEntryCommand(pty, copy), "") << pty.Describe();
    }
    EXPECT_TRUE(ReadHostFile(OnE("big.bin")) == bytes) << "the copy is not the source";
    EXPECT_EQ(HiddenParts(fuse->Path()), std::vector<std::string>{});
    {
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, "E:\\", "BIG.BIN")) << pty.Describe();
        EntryCommandCase rename{"rename", "BIG.BIN", "2", "Rename E:\\BIG.BIN to: ", "NEW.BIN"};
        EXPECT_EQ(RunEntryCommand(pty, rename), "") << pty.Describe();
    }
    EXPECT_FALSE(access(OnE("big.bin").c_str(), F_OK) == 0);
    EXPECT_TRUE(ReadHostFile(OnE("new.bin")) == bytes);
}

// SIGKILL while the copy is written under its hidden name leaves that file;
// the next dosfm removes it when it lists the directory, and nothing else.
TEST_P(FuseDriveE2E, WhatAKilledCopyLeftIsRemovedByTheNextListing) {
    drive.File("big.bin", Pattern(48 << 20));
    std::ofstream(OnE("keep.txt")) << "kept\n";
    {
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, "D:\\", "BIG.BIN")) << pty.Describe();
        pty.Send("3");
        ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\BIG.BIN to: ")) << pty.Describe();
        pty.Send("E:\\BIG.BIN\r");
        bool seen = false;
        for (int tries = 0; tries < 20000 && !seen; ++tries) seen = !HiddenParts(fuse->Path()).empty();
        ASSERT_TRUE(seen) << "the copy's hidden file never showed";
        pty.Signal(SIGKILL);
        pty.WaitExit();
    }
    ASSERT_EQ(HiddenParts(fuse->Path()).size(), 1u) << "SIGKILL left no hidden file to remove";
    {
        PtySession pty(Options());
        ASSERT_TRUE(ListPath(pty, "E:\\", "KEEP.TXT")) << pty.Describe();
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
    EXPECT_EQ(HiddenParts(fuse->Path()), std::vector<std::string>{});
    EXPECT_EQ(ReadHostFile(OnE("keep.txt")), "kept\n");
    EXPECT_FALSE(access(OnE("big.bin").c_str(), F_OK) == 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FuseDriveE2E, ::testing::Values(FuseMount::Kind::Bindfs, FuseMount::Kind::Fusefat),
                         KindName);

// A file of /proc reports size 0 and holds bytes: it is copied whole to a
// host drive and into a disk image alike, instead of as an empty file.
TEST(NoSizeE2E, AFileThatReportsNoSizeIsCopiedWhole) {
    const std::string hostname = ReadHostFile("/proc/sys/kernel/hostname");
    ASSERT_FALSE(hostname.empty());
    DriveDir drive("nosize");
    ASSERT_TRUE(drive.Made());
    std::string image = drive.Path() + "/floppy.img";
    std::string output;
    ASSERT_EQ(ShellStatus("mkfs.fat -C " + ShellQuote(image) + " 1440", output), 0) << output;
    PtyOptions options = drive.Options();
    options.Env.push_back({"DOSFM_DRIVE_P", "/proc/sys/kernel"});
    options.Env.push_back({"DOSFM_DRIVE_A", image});
    for (const char* target : {"D:\\HOST.TXT", "A:\\HOST.TXT"}) {
        SCOPED_TRACE(target);
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "P:\\HOSTNAME", "HOSTNAME")) << pty.Describe();
        EntryCommandCase copy{"copy", "HOSTNAME", "3", "Copy file P:\\HOSTNAME to: ", target};
        EXPECT_EQ(RunEntryCommand(pty, copy), "") << pty.Describe();
    }
    EXPECT_EQ(drive.Read("host.txt"), hostname);
    ASSERT_EQ(ShellStatus("mtype -i " + ShellQuote(image) + " ::HOST.TXT", output), 0) << output;
    EXPECT_EQ(output, hostname);
}

// A sparse file of the disk copied to a tmpfs: the kernel will not copy
// across, so the buffer does, and the target takes no more room than cp's
// copy of it.
TEST(SparseAcrossE2E, HolesStayHolesThroughTheBuffer) {
    DriveDir drive("sparse-d");
    DriveDir other("sparse-e");
    ASSERT_TRUE(drive.Made());
    ASSERT_TRUE(other.Made());
    std::string why = MountPrivateTmpfs(other.Path(), 256 << 20);
    if (!why.empty()) GTEST_SKIP() << "no tmpfs to copy to: " << why;
    constexpr off_t size = off_t(100) << 20;
    ASSERT_TRUE(MakeSparseFile(drive.Path() + "/sparse.bin", size, "head", "tail"));
    PtyOptions options = drive.Options();
    options.Env.push_back({"DOSFM_DRIVE_E", other.Path()});
    {
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "D:\\", "SPARSE.BIN")) << pty.Describe();
        EntryCommandCase copy{"copy", "SPARSE.BIN", "3", "Copy file D:\\SPARSE.BIN to: ", "E:\\SPARSE.BIN"};
        EXPECT_EQ(RunEntryCommand(pty, copy), "") << pty.Describe();
    }
    std::string output;
    ASSERT_EQ(ShellStatus("cp " + ShellQuote(drive.Path() + "/sparse.bin") + " " + ShellQuote(other.Path() + "/cp.bin"),
                          output),
              0)
        << output;
    struct stat ours {};
    struct stat cps {};
    ASSERT_EQ(stat((other.Path() + "/sparse.bin").c_str(), &ours), 0);
    ASSERT_EQ(stat((other.Path() + "/cp.bin").c_str(), &cps), 0);
    EXPECT_EQ(ours.st_size, size);
    EXPECT_LE(ours.st_blocks, cps.st_blocks) << "dosfm's copy takes more room than cp's";
    EXPECT_TRUE(ReadHostFile(other.Path() + "/sparse.bin") == ReadHostFile(drive.Path() + "/sparse.bin"));
    UnmountPrivate(other.Path());
}

// No block left but inodes: the target is made, no byte fits, and the
// 0-byte target is kept with Error #5, as for any disk that fills up.
TEST(FullBlocksE2E, NoFreeBlockKeepsTheEmptyTarget) {
    DriveDir drive("blocks-d");
    DriveDir other("blocks-e");
    ASSERT_TRUE(drive.Made());
    ASSERT_TRUE(other.Made());
    std::string why = MountPrivateTmpfs(other.Path(), 64 * 1024);
    if (!why.empty()) GTEST_SKIP() << "no small file system to fill: " << why;
    {
        std::ofstream filler(other.Path() + "/filler", std::ios::binary);
        std::string block(4096, 'f');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    drive.File("big.bin", Pattern(100000));
    PtyOptions options = drive.Options();
    options.Env.push_back({"DOSFM_DRIVE_E", other.Path()});
    {
        PtySession pty(options);
        ASSERT_TRUE(ListPath(pty, "D:\\", "BIG.BIN")) << pty.Describe();
        EntryCommandCase copy{"copy", "BIG.BIN", "3", "Copy file D:\\BIG.BIN to: ", "E:\\BIG.BIN",
                              "Error #5 in copying"};
        EXPECT_EQ(RunEntryCommand(pty, copy), "") << pty.Describe();
    }
    struct stat st {};
    ASSERT_EQ(stat((other.Path() + "/big.bin").c_str(), &st), 0) << "the empty target is not kept";
    EXPECT_EQ(st.st_size, 0);
    UnmountPrivate(other.Path());
}

}  // namespace
