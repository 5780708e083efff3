// Entries that are not plain files, in a real terminal: a named pipe, a link
// to a device, a link that points nowhere and one to a file outside the
// drive. None of them blocks dosfm, none is written through, and a copy or
// rename onto their names creates nothing anywhere, inside the drive or out;
// a rename or delete of the link acts on the link, never on what it names.
// Names that climb above the drive's root or look like host paths stay in
// the drive.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/entry_command.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

using SpecialCase = EntryCommandCase;

class SpecialEntriesE2E : public ::testing::TestWithParam<SpecialCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        ASSERT_TRUE(outside.Made());
        drive.File("a.txt", "alpha\n");
        outside.File("target.txt", "outside\n");
        ASSERT_EQ(mkfifo((drive.Path() + "/pipe.txt").c_str(), 0644), 0);
        ASSERT_EQ(symlink("/dev/zero", (drive.Path() + "/zero.txt").c_str()), 0);
        ASSERT_EQ(symlink((outside.Path() + "/new.txt").c_str(), (drive.Path() + "/nowhere.txt").c_str()), 0);
        ASSERT_EQ(symlink((outside.Path() + "/target.txt").c_str(), (drive.Path() + "/link.txt").c_str()), 0);
        struct stat st {};
        hostPathThere = lstat(HostPath, &st) == 0;
        inside = SnapshotTree(drive.Path());
        out = SnapshotTree(outside.Path());
    }

    DriveDir drive{"special"};
    DriveDir outside{"special-out"};
    TreeSnapshot inside;
    TreeSnapshot out;
    static constexpr const char* HostPath = "/tmp/up.txt";  // what a copy to "/tmp/up.txt" must not create
    bool hostPathThere = false;
};

TEST_P(SpecialEntriesE2E, NothingIsWrittenThroughThem) {
    const SpecialCase& c = GetParam();
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("PIPE.TXT")) << pty.Describe();
    EXPECT_FALSE(pty.Contains("ZERO.TXT")) << pty.Describe();
    ASSERT_EQ(RunEntryCommand(pty, c), "") << pty.Describe();
    TreeSnapshot after = SnapshotTree(drive.Path());
    EXPECT_EQ(TreeDifference(ExpectedTree(inside, after, c), after), "");
    EXPECT_EQ(TreeDifference(out, SnapshotTree(outside.Path())), "") << "outside the drive";
    struct stat st {};
    if (!hostPathThere) {
        EXPECT_NE(lstat(HostPath, &st), 0) << "a host path was written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Special, SpecialEntriesE2E,
    ::testing::Values(
        SpecialCase{"CopyOntoAPipe", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "pipe.txt", "Error #4 in copying"},
        SpecialCase{"CopyOntoALinkToADevice", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "zero.txt",
                    "Error #4 in copying"},
        SpecialCase{"CopyOntoALinkToNowhere", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "nowhere.txt",
                    "Error #4 in copying"},
        SpecialCase{"CopyOntoALinkToAFile", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "link.txt",
                    "Error #2 in copying"},
        SpecialCase{"RenameOntoAPipe", "A.TXT", "2", "Rename D:\\A.TXT to: ", "pipe.txt", "Error #4 in renaming"},
        SpecialCase{"RenameOntoALinkToNowhere", "A.TXT", "2", "Rename D:\\A.TXT to: ", "nowhere.txt",
                    "Error #4 in renaming"},
        SpecialCase{"CopyThroughAPipeAsADirectory", "A.TXT", "3", "Copy file D:\\A.TXT to: ",
                    "d:\\pipe.txt\\x.txt", "Error #4 in copying"},
        SpecialCase{"RenameTheLinkToAFile", "LINK.TXT", "2", "Rename D:\\LINK.TXT to: ", "moved.txt", "", "link.txt",
                    "moved.txt", "link.txt"},
        // Names that would lead out of the drive stay in it.
        SpecialCase{"RenameUpPastTheRoot", "A.TXT", "2", "Rename D:\\A.TXT to: ", "..\\..\\..\\up.txt", "",
                    "a.txt", "up.txt", "a.txt"},
        SpecialCase{"CopyUpPastTheRoot", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "../../up.txt", "", "", "up.txt",
                    "a.txt"},
        SpecialCase{"CopyToAHostPath", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "/tmp/up.txt", "Error #4 in copying"},
        SpecialCase{"DeleteTheLinkToAFile", "LINK.TXT", "\x1b[3~", "Are you sure you want to delete D:\\LINK.TXT? (Y/N)",
                    "y", "", "link.txt"}),
    [](const ::testing::TestParamInfo<SpecialCase>& info) { return info.param.Name; });

}  // namespace
