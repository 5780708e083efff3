// A copy that runs out of room, in a real terminal: on a small tmpfs that
// fills up, under a file-size limit, and on a file system with no inode left
// for the target. dosfm says "Error #5 in copying", keeps what was written as
// the target's start (the listing, read again, shows it) or creates nothing
// when the target could not be made, leaves the source as it was and goes on
// working (its information then tells of the full disk); the terminal is put
// back at the end.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/host_file.h"
#include "e2e/support/private_mount.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

// Bytes that differ from one offset to the next, so a piece out of place shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

class FullDiskE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("big.bin", source);
        drive.File("small.txt", "small\n");
    }

    // Copies BIG.BIN, the first entry, to the target and expects the held
    // error; then the listing is back as it was, and still answers keys.
    void CopyFailsShort(PtySession& pty, const std::string& target) {
        CopyFailsShortAndGoesOn(pty, target);
        EndsAsUsual(pty);
    }

    void CopyFailsShortAndGoesOn(PtySession& pty, const std::string& target) {
        ASSERT_TRUE(ListPath(pty, "D:\\", "BIG.BIN")) << pty.Describe();
        pty.Send("3");
        ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\BIG.BIN to: ")) << pty.Describe();
        pty.Send(target + "\r");
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 6), "Error #5 in copying") << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 7), "The disk is full or a file-size limit was met; any part written is kept.")
            << pty.Describe();
        EXPECT_TRUE(pty.Running());
        pty.Send("k");
        ASSERT_TRUE(WaitForListing(pty, "BIG.BIN")) << pty.Describe();
        ASSERT_TRUE(SelectEntry(pty, "SMALL.TXT")) << pty.Describe();
    }

    void EndsAsUsual(PtySession& pty) {
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
        EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));
        EXPECT_TRUE(pty.Cursor().Visible);
        EXPECT_EQ(drive.Read("big.bin"), source) << "the source changed";
    }

    // The target holds the source's first bytes and no more.
    void ExpectTargetStart(const std::string& path, std::size_t expected) {
        std::string written = ReadHostFile(path);
        EXPECT_EQ(written.size(), expected);
        EXPECT_TRUE(written == source.substr(0, written.size())) << "the target is not the source's start";
    }

    const std::string source = Pattern(300000);
    DriveDir drive{"full"};
};

TEST_F(FullDiskE2E, ATmpfsThatFillsUpEndsTheCopyWithError5) {
    DriveDir small("full-e");
    ASSERT_TRUE(small.Made());
    constexpr std::size_t room = 64 * 1024;
    std::string why = MountPrivateTmpfs(small.Path(), room);
    if (!why.empty()) GTEST_SKIP() << "no small file system to fill: " << why;
    PtyOptions options = drive.Options();
    options.Env.push_back({"DOSFM_DRIVE_E", small.Path()});
    {
        PtySession pty(options);
        CopyFailsShortAndGoesOn(pty, "E:\\BIG.BIN");
        // The full file system as the information shows it.
        pty.Send("1");
        ASSERT_TRUE(ListPath(pty, "E:\\", "BIG.BIN")) << pty.Describe();
        pty.Send("5");
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 7), "0 of " + std::to_string(room) + " bytes free.") << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 8), "Disk 100.00% full.");
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EndsAsUsual(pty);
    }
    ExpectTargetStart(small.Path() + "/big.bin", room);
    UnmountPrivate(small.Path());
}

// Source and target on one tmpfs, where the kernel makes the copy: the
// target that filled it is still named, whole as far as it got.
TEST_F(FullDiskE2E, AKernelCopyThatFillsATmpfsKeepsTheCutTarget) {
    std::string why = MountPrivateTmpfs(drive.Path(), 512 * 1024);
    if (!why.empty()) GTEST_SKIP() << "no small file system to fill: " << why;
    drive.File("big.bin", source);
    drive.File("small.txt", "small\n");
    struct statvfs fs {};
    ASSERT_EQ(statvfs(drive.Path().c_str(), &fs), 0);
    std::size_t room = fs.f_bavail * fs.f_frsize;
    ASSERT_GT(room, 0u);
    ASSERT_LT(room, source.size());
    {
        PtySession pty(drive.Options());
        CopyFailsShort(pty, "COPY.BIN");
    }
    ExpectTargetStart(drive.Path() + "/copy.bin", room);
    UnmountPrivate(drive.Path());
}

TEST_F(FullDiskE2E, AFileSizeLimitEndsTheCopyWithError5) {
    constexpr rlim_t limit = 100000;  // not a multiple of the 32768-byte buffer
    PtyOptions options = drive.Options();
    options.InChild = [] {
        rlimit fsize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fsize);
    };
    {
        PtySession pty(options);
        CopyFailsShortAndGoesOn(pty, "COPY.BIN");
        // Read again after the error: the cut-off target is listed.
        EXPECT_TRUE(SelectEntry(pty, "COPY.BIN")) << pty.Describe();
        EndsAsUsual(pty);
    }
    ExpectTargetStart(drive.Path() + "/copy.bin", limit);
}

// A file system that has no inode left refuses to make the target at all:
// that too is a full disk, and nothing is created.
TEST_F(FullDiskE2E, NoRoomForTheTargetItselfIsError5WithNothingCreated) {
    DriveDir small("full-i");
    ASSERT_TRUE(small.Made());
    std::string why = MountPrivateTmpfs(small.Path(), 1 << 20, 0755, 4);
    if (!why.empty()) GTEST_SKIP() << "no small file system to fill: " << why;
    int made = 0;
    for (;; ++made) {
        std::string name = small.Path() + "/f" + std::to_string(made);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) break;
        close(fd);
    }
    ASSERT_GT(made, 0);
    TreeSnapshot before = SnapshotTree(small.Path());
    PtyOptions options = drive.Options();
    options.Env.push_back({"DOSFM_DRIVE_E", small.Path()});
    {
        PtySession pty(options);
        CopyFailsShort(pty, "E:\\NEW.BIN");
    }
    EXPECT_EQ(TreeDifference(before, SnapshotTree(small.Path())), "");
    UnmountPrivate(small.Path());
}

}  // namespace
