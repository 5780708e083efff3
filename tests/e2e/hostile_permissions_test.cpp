// Files and directories that an unprivileged user may not read or write, in a
// real terminal: each command either says which error it met and waits for a
// key, or fails without a word, or asks again for a path; nothing in the
// tree changes and dosfm goes on working. Another user's file that its owner
// may write is a plain file all the same: listed with its size, typed and
// copied.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/tree_snapshot.h"
#include "e2e/support/unprivileged.h"
#include "e2e/support/user_steps.h"

namespace {

enum class Outcome {
    Held,         // an error line, held until a key
    Silent,       // nothing happens: the screen stays as it was
    Reloads,      // the listing is read again, the selection back on its first entry
    AsksForPath,  // the listing finds nothing and the first question comes again
    Ends,         // a stop-on-error step failed: the run-time error report, its code, the terminal put back
};

struct PermissionCase {
    const char* Name;
    const char* Dir;       // a directory entered first, or empty
    const char* Entry;     // the entry selected
    const char* Key;
    const char* Question;  // empty: the key asks nothing
    const char* Answer;
    Outcome Result;
    const char* Line = "";  // the error line of a held outcome, the report's start for an end
    int LineRow = 6;        // its screen row
    int ExitCode = 0;
    bool OthersFile = false;  // the entry is another user's, which needs the tests to run as root
    const char* Words = nullptr;  // what the held error's number means, on the row below it; nullptr: any words
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.Name;
}

// Every mode set to one the tree's owner may walk and remove.
void OpenUp(const std::string& root) {
    chmod(root.c_str(), 0755);
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        chmod(it->path().c_str(), it->is_directory(ignored) ? 0755 : 0644);
    }
}

class PermissionsE2E : public ::testing::TestWithParam<PermissionCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        user = FindPlainUser();
        if (!user.Why.empty()) GTEST_SKIP() << user.Why;
        drive.File("a.txt", "alpha\n");
        drive.File("noread.txt", "secret\n");
        drive.File("readonly.txt", "keep\n");
        drive.Dir("locked/empty");
        drive.File("locked/inside.txt", "inside\n");
        drive.Dir("sealed");
        drive.Dir("blind");
        drive.File("sealed/hidden.txt", "hidden\n");
        drive.File("blind/seen.txt", "seen\n");
        drive.File("run.sh", "#!/bin/sh\necho ran > ran.txt\n");
        GiveTree(user, drive.Path());
        // Another user's, as root's /usr/share/doc is, and in a sticky
        // directory that everyone may write, as /tmp.
        drive.Dir("system");
        drive.Dir("shared");
        drive.File("system/doc.txt", "documentation\n");
        drive.File("shared/theirs.txt", "theirs\n");
        chmod(Host("system").c_str(), 0755);
        chmod(Host("system/doc.txt").c_str(), 0644);
        chmod(Host("shared").c_str(), 01777);
        chmod(Host("shared/theirs.txt").c_str(), 0644);
        chmod(Host("noread.txt").c_str(), 0200);
        chmod(Host("readonly.txt").c_str(), 0444);
        chmod(Host("locked").c_str(), 0555);
        chmod(Host("sealed").c_str(), 0000);
        chmod(Host("blind").c_str(), 0111);
        chmod(Host("run.sh").c_str(), 0311);  // may be run but not read, so its shell fails
        before = SnapshotTree(drive.Path());
    }

    void TearDown() override {
        if (drive.Made()) OpenUp(drive.Path());
    }

    std::string Host(const std::string& rel) const { return drive.Path() + "/" + rel; }

    PtyOptions Options() const {
        PtyOptions options = drive.Options();
        RunAs(user, options);
        return options;
    }

    DriveDir drive{"perm"};
    PlainUser user;
    TreeSnapshot before;
};

TEST_P(PermissionsE2E, FailsAsTheCommandSaysAndChangesNothing) {
    const PermissionCase& c = GetParam();
    if (c.OthersFile && !user.Dropped) GTEST_SKIP() << "the tests run as the only user they can be";
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    if (*c.Dir != '\0') {
        ASSERT_TRUE(SelectEntry(pty, c.Dir)) << pty.Describe();
        pty.Send(PtyKeys::Enter);
        ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    }
    std::string listed = pty.ScreenText();
    ASSERT_TRUE(SelectEntry(pty, c.Entry)) << pty.Describe();
    std::string screen = pty.ScreenText();
    pty.Send(c.Key);
    if (*c.Question != '\0') {
        ASSERT_TRUE(WaitForQuestion(pty, c.Question)) << pty.Describe();
        pty.Send(c.Answer);
        pty.Send(PtyKeys::Enter);
    }
    switch (c.Result) {
    case Outcome::Held:
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, c.LineRow), c.Line) << pty.Describe();
        if (c.Words != nullptr) {
            EXPECT_EQ(PromptRow(pty, c.LineRow + 1), c.Words) << pty.Describe();
        } else {
            EXPECT_NE(PromptRow(pty, c.LineRow + 1), "") << pty.Describe();
        }
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_EQ(pty.ScreenText(), screen) << "the listing is not back as it was\n" << pty.Describe();
        break;
    case Outcome::Silent:
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_EQ(pty.ScreenText(), screen) << "the listing is not back as it was\n" << pty.Describe();
        break;
    case Outcome::Reloads:
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_EQ(pty.ScreenText(), listed) << "not the listing read again\n" << pty.Describe();
        break;
    case Outcome::AsksForPath:
        ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
        break;
    case Outcome::Ends:
        break;
    }
    if (c.Result == Outcome::Ends) {
        PtyExit end = pty.WaitExit();
        EXPECT_TRUE(end.Exited && end.Code == c.ExitCode) << pty.Describe();
        EXPECT_EQ(PromptRow(pty, c.LineRow).substr(0, std::string(c.Line).size()), c.Line) << pty.Describe();
        EXPECT_TRUE(SameTermModes(pty.TermiosNow(), pty.TermiosAtStart()));
        EXPECT_TRUE(pty.Cursor().Visible);
    } else {
        EXPECT_TRUE(EndWithEsc(pty)) << pty.Describe();
    }
    EXPECT_EQ(TreeDifference(before, SnapshotTree(drive.Path())), "");
}

constexpr const char* Del = "\x1b[3~";

// As root's files in /usr/share/doc are for everyone else: another user's
// file of mode 644 is listed with its size, typed and copied, and the copy
// is the user's own.
TEST_F(PermissionsE2E, AnotherUsersFileIsListedWithItsSizeTypedAndCopied) {
    if (!user.Dropped) GTEST_SKIP() << "the tests run as the only user they can be";
    PtySession pty(Options());
    ASSERT_TRUE(ListPath(pty, "D:\\SYSTEM\\", ".")) << pty.Describe();
    EXPECT_TRUE(pty.Contains(ListedFile("DOC.TXT", 14))) << pty.Describe();
    ASSERT_TRUE(SelectEntry(pty, "DOC.TXT")) << pty.Describe();
    pty.Send("\r");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), "documentation") << pty.Describe();
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\SYSTEM\\DOC.TXT to: ")) << pty.Describe();
    pty.Send("..\\copy.txt\r");
    ASSERT_TRUE(WaitForListing(pty, ".")) << pty.Describe();
    EXPECT_EQ(drive.Read("copy.txt"), "documentation\n");
    struct stat st;
    ASSERT_EQ(stat(Host("copy.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.Uid);
    EXPECT_TRUE(EndWithEsc(pty));
}

INSTANTIATE_TEST_SUITE_P(
    Unprivileged, PermissionsE2E,
    ::testing::Values(
        // A file that may be written but not read.
        PermissionCase{"TypeUnreadable", "", "NOREAD.TXT", "\r", "", "", Outcome::Held, "Error #1 in typing", 5, 0,
                       false, "You may not read this file (the host says: Permission denied)."},
        PermissionCase{"CopyUnreadable", "", "NOREAD.TXT", "3", "Copy file D:\\NOREAD.TXT to: ", "x.txt",
                       Outcome::Held, "Error #1 in copying", 6, 0, false,
                       "You may not read this file (the host says: Permission denied)."},
        PermissionCase{"RenameUnreadable", "", "NOREAD.TXT", "2", "Rename D:\\NOREAD.TXT to: ", "x.txt",
                       Outcome::Held, "Error #1 in renaming", 6, 0, false,
                       "You may not read this file (the host says: Permission denied)."},
        PermissionCase{"DeleteUnreadable", "", "NOREAD.TXT", Del,
                       "Are you sure you want to delete D:\\NOREAD.TXT? (Y/N)", "y", Outcome::Held,
                       "Error #1 in deleting", 6, 0, false,
                       "You may not read this file (the host says: Permission denied)."},
        // A file that may not be written is never replaced.
        PermissionCase{"CopyOntoReadOnly", "", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "readonly.txt",
                       Outcome::Held, "Error #4 in copying", 6, 0, false,
                       "A read-only or system entry has that name already; nothing was created."},
        PermissionCase{"RenameOntoReadOnly", "", "A.TXT", "2", "Rename D:\\A.TXT to: ", "readonly.txt",
                       Outcome::Held, "Error #4 in renaming", 6, 0, false,
                       "A read-only or system entry has that name already; nothing was changed."},
        // A read-only file is listed as a directory: copy and rename keys do nothing.
        PermissionCase{"CopyKeyOnReadOnly", "", "READONLY.TXT", "3", "", "", Outcome::Silent},
        PermissionCase{"RenameKeyOnReadOnly", "", "READONLY.TXT", "2", "", "", Outcome::Silent},
        PermissionCase{"EnterReadOnly", "", "READONLY.TXT", "\r", "", "", Outcome::AsksForPath},
        // A directory that may not be written.
        PermissionCase{"CopyIntoUnwritable", "", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "locked\\new.txt",
                       Outcome::Held, "Error #4 in copying", 6, 0, false,
                       "The host refused the new file: Permission denied; nothing was created."},
        PermissionCase{"RenameIntoUnwritable", "", "A.TXT", "2", "Rename D:\\A.TXT to: ", "locked\\new.txt",
                       Outcome::Held, "Error #4 in renaming", 6, 0, false,
                       "The host refused the rename: Permission denied; nothing was changed."},
        PermissionCase{"RenameInsideUnwritable", "LOCKED", "INSIDE.TXT", "2", "Rename D:\\LOCKED\\INSIDE.TXT to: ",
                       "out.txt", Outcome::Held, "Error #4 in renaming", 6, 0, false,
                       "The host refused the rename: Permission denied; nothing was changed."},
        // An erase the host refuses is an error line that gives the host's reason,
        // and the file stays.
        PermissionCase{"DeleteInsideUnwritable", "LOCKED", "INSIDE.TXT", Del,
                       "Are you sure you want to delete D:\\LOCKED\\INSIDE.TXT? (Y/N)", "y", Outcome::Held,
                       "Error #4 in deleting", 6, 0, false,
                       "The host refused the erase: Permission denied; nothing was changed."},
        // Directories that may not be read.
        PermissionCase{"EnterUnreadableUnsearchable", "", "SEALED", "\r", "", "", Outcome::AsksForPath},
        PermissionCase{"EnterUnreadable", "", "BLIND", "\r", "", "", Outcome::AsksForPath},
        PermissionCase{"CopyIntoUnsearchable", "", "A.TXT", "3", "Copy file D:\\A.TXT to: ", "sealed\\new.txt",
                       Outcome::Held, "Error #4 in copying", 6, 0, false,
                       "The host refused the new file: Permission denied; nothing was created."},
        // The directory commands fail without a word and read nothing again.
        PermissionCase{"MakeInUnwritable", "LOCKED", "INSIDE.TXT", "7", "Enter directory to create: ", "new",
                       Outcome::Silent},
        PermissionCase{"RemoveInUnwritable", "LOCKED", "EMPTY", "8", "", "", Outcome::Silent},
        PermissionCase{"RemoveUnreadableNotEmpty", "", "SEALED", "8", "", "", Outcome::Silent},
        PermissionCase{"DelOnReadOnlyFile", "", "READONLY.TXT", Del, "", "", Outcome::Silent},
        // Another user's file is a plain file, but the host refuses its
        // rename and erase in a directory the user may not write and in a
        // sticky one.
        PermissionCase{"RenameOthersInUnwritable", "SYSTEM", "DOC.TXT", "2", "Rename D:\\SYSTEM\\DOC.TXT to: ",
                       "new.txt", Outcome::Held, "Error #4 in renaming", 6, 0, true},
        PermissionCase{"MoveOthersOutOfUnwritable", "SYSTEM", "DOC.TXT", "2", "Rename D:\\SYSTEM\\DOC.TXT to: ",
                       "..\\doc.txt", Outcome::Held, "Error #4 in renaming", 6, 0, true},
        PermissionCase{"DeleteOthersInUnwritable", "SYSTEM", "DOC.TXT", Del,
                       "Are you sure you want to delete D:\\SYSTEM\\DOC.TXT? (Y/N)", "y", Outcome::Held,
                       "Error #4 in deleting", 6, 0, true},
        PermissionCase{"RenameOthersInSticky", "SHARED", "THEIRS.TXT", "2", "Rename D:\\SHARED\\THEIRS.TXT to: ",
                       "new.txt", Outcome::Held, "Error #4 in renaming", 6, 0, true},
        PermissionCase{"DeleteOthersInSticky", "SHARED", "THEIRS.TXT", Del,
                       "Are you sure you want to delete D:\\SHARED\\THEIRS.TXT? (Y/N)", "y", Outcome::Held,
                       "Error #4 in deleting", 6, 0, true,
                       "The host refused the erase: Operation not permitted (immutable or sticky)."},
        PermissionCase{"ChangeToUnsearchable", "", "NOREAD.TXT", "6", "Enter new default directory: ",
                       "D:\\SEALED", Outcome::Silent},
        PermissionCase{"ChangeToSearchableUnreadable", "", "NOREAD.TXT", "6", "Enter new default directory: ",
                       "D:\\BLIND", Outcome::Reloads},
        // A program that cannot be started, or fails, changes nothing but the
        // reload that follows every run; what it wrote is gone from the screen.
        PermissionCase{"RunNotExecutable", "", "NOREAD.TXT", "4", "Enter command line: ", "", Outcome::Reloads},
        PermissionCase{"RunUnreadableScript", "", "RUN.SH", "4", "Enter command line: ", "", Outcome::Reloads}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return info.param.Name; });

}  // namespace
