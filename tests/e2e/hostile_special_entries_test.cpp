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
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/user_steps.h"

namespace {

struct SpecialCase {
    const char* Name;
    const char* Entry;  // the file the command is given
    const char* Key;
    const char* Question;
    const char* Answer;
    const char* Line;  // the held error line, or empty for a success
    const char* Removed = "";    // the entry of the drive gone afterwards
    const char* Added = "";      // the entry that appears ...
    const char* AddedFrom = "";  // ... holding what this one held
};

void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.Name;
}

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
    ASSERT_TRUE(SelectEntry(pty, c.Entry)) << pty.Describe();
    pty.Send(c.Key);
    ASSERT_TRUE(WaitForQuestion(pty, c.Question)) << pty.Describe();
    pty.Send(std::string(c.Answer) + "\r");
    if (*c.Line != '\0') {
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, 6), c.Line) << pty.Describe();
        pty.Send("k");
    }
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    TreeSnapshot expected = inside;
    TreeSnapshot after = SnapshotTree(drive.Path());
    if (*c.Added != '\0') {
        expected[c.Added] = inside.at(c.AddedFrom);
        if (std::string(c.Removed) != c.AddedFrom && after.count(c.Added) != 0) {
            expected[c.Added].Mode = after.at(c.Added).Mode;  // a new file's own mode
        }
    }
    if (*c.Removed != '\0') expected.erase(c.Removed);
    EXPECT_EQ(TreeDifference(expected, after), "");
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
