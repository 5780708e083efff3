// Files that another program holds, in a real terminal: a program that is
// running (the host refuses its file to writers) is a plain file that is
// listed with its size, typed, copied and deleted; and a program watching a
// file that is typed or copied hears it read, never written.

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <string>

#include "e2e/support/drive_dir.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"
#include "support/busy_program.h"
#include "support/file_watch.h"

namespace {

// The glyph of 7Fh, the first byte of a program's image.
const std::string House = "\xE2\x8C\x82";
constexpr std::uint32_t Written = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

class BusyFilesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("a.txt", "alpha\n");
    }

    DriveDir drive{"busy"};
};

TEST_F(BusyFilesE2E, ARunningProgramIsListedTypedCopiedAndDeleted) {
    BusyProgram program(drive.Path() + "/prog");
    ASSERT_TRUE(program.Busy()) << program.Why();
    std::string image = drive.Read("prog");
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    EXPECT_TRUE(pty.Contains(ListedFile("PROG", image.size()))) << pty.Describe();

    // Typed: paused on its first byte, then stopped.
    ASSERT_TRUE(SelectEntry(pty, "PROG")) << pty.Describe();
    pty.Send("\rp");
    ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return PromptRow(s, 5) == House; })) << pty.Describe();
    pty.Send(PtyKeys::Esc);
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), House);
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();

    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\PROG to: ")) << pty.Describe();
    pty.Send("copy\r");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_TRUE(drive.Read("copy") == image) << "the copy is not the program";
    EXPECT_TRUE(pty.Contains(ListedFile("COPY", image.size()))) << pty.Describe();

    ASSERT_TRUE(SelectEntry(pty, "PROG")) << pty.Describe();
    pty.Send(PtyKeys::Delete);
    ASSERT_TRUE(WaitForQuestion(pty, "Are you sure you want to delete D:\\PROG? (Y/N)")) << pty.Describe();
    pty.Send("y\r");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_FALSE(drive.Exists("prog"));
    EXPECT_FALSE(pty.Contains("PROG")) << pty.Describe();
    EXPECT_TRUE(program.Running()) << "the program did not run on";
    EXPECT_TRUE(EndWithEsc(pty));
}

// Typing a file and copying it open it for reading only: the watcher hears
// it opened and closed, and nothing written.
TEST_F(BusyFilesE2E, AWatcherHearsNoWriteWhenAFileIsTypedOrCopied) {
    FileWatch watch(drive.Path() + "/a.txt");
    ASSERT_TRUE(watch.Watching());
    PtySession pty(drive.Options());
    ASSERT_TRUE(ListPath(pty, "D:\\", "A.TXT")) << pty.Describe();
    watch.Heard();  // the listing's look at the file, if any

    pty.Send("\r");
    ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
    EXPECT_EQ(PromptRow(pty, 5), "alpha");
    pty.Send("k");
    ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
    std::uint32_t typed = watch.Heard();
    EXPECT_NE(typed & IN_CLOSE_NOWRITE, 0u) << "typed, yet not opened";
    EXPECT_EQ(typed & Written, 0u) << "typing: " << std::hex << typed;

    pty.Send("3");
    ASSERT_TRUE(WaitForQuestion(pty, "Copy file D:\\A.TXT to: ")) << pty.Describe();
    pty.Send("b.txt\r");
    ASSERT_TRUE(WaitForListing(pty, "A.TXT")) << pty.Describe();
    EXPECT_EQ(drive.Read("b.txt"), "alpha\n");
    std::uint32_t copied = watch.Heard();
    EXPECT_NE(copied & IN_CLOSE_NOWRITE, 0u) << "copied, yet not opened";
    EXPECT_EQ(copied & Written, 0u) << "copying: " << std::hex << copied;
    EXPECT_TRUE(EndWithEsc(pty));
}

}  // namespace
