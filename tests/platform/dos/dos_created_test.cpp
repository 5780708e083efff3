// A file that SysCreate made is nobody else's until it is closed: when the
// program ends before that (Ctrl-Break, a run-time error, a signal) or the
// work is given up, it is removed; once closed, or when another program has
// put a file of its own under the name, it stays.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/process/terminate.h"
#include "support/descriptors.h"
#include "support/dos_tree.h"

namespace {

class CreatedFileTest : public DosDrivesTest {
protected:
    static void Create(SysFile& file, const char* name) {
        SysCreate(file, name, 1, IoCheck::Unguarded);
        ASSERT_EQ(SysIOResult(), 0);
        std::uint16_t done = 0;
        SysWriteBlock(file, "part", 4, done);
        ASSERT_EQ(done, 4);
    }
};

}  // namespace

// What a signal handler runs: only the signal-safe exit hooks.
TEST_F(CreatedFileTest, TheSignalSafeHooksRemoveAFileNotYetClosed) {
    SysFile file;
    Create(file, "NEW.BIN");
    ASSERT_TRUE(tree.Exists("d/new.bin"));
    SysRunSignalSafeExitHooks();
    EXPECT_FALSE(tree.Exists("d/new.bin"));
    SysClose(file);
    // Forgotten once removed: a later end touches nothing.
    tree.File("d/new.bin", "another");
    SysRunSignalSafeExitHooks();
    EXPECT_EQ(tree.Read("d/new.bin"), "another");
}

TEST_F(CreatedFileTest, AClosedFileStays) {
    SysFile file;
    Create(file, "KEPT.BIN");
    SysClose(file);
    SysRunSignalSafeExitHooks();
    EXPECT_EQ(tree.Read("d/kept.bin"), "part");
}

// Another program moved the file away and made one of its own under the
// name: neither is removed.
TEST_F(CreatedFileTest, AFileAnotherProgramPutUnderTheNameStays) {
    SysFile file;
    Create(file, "NEW.BIN");
    ASSERT_EQ(std::rename(tree.Path("d/new.bin").c_str(), tree.Path("d/moved.bin").c_str()), 0);
    tree.File("d/new.bin", "theirs");
    SysRunSignalSafeExitHooks();
    EXPECT_EQ(tree.Read("d/new.bin"), "theirs");
    EXPECT_EQ(tree.Read("d/moved.bin"), "part");
    SysClose(file);
}

TEST_F(CreatedFileTest, DiscardRemovesTheFileAndClosesIt) {
    int before = OpenDescriptorCount();
    SysFile file;
    Create(file, "NEW.BIN");
    SysDiscard(file);
    EXPECT_FALSE(tree.Exists("d/new.bin"));
    EXPECT_EQ(file.Fd, -1);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// Ending the usual way (Ctrl-Break, a run-time error) runs the same hook.
TEST_F(CreatedFileTest, TheProgramsEndRemovesAFileNotYetClosed) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SysSetTerminateHandler(nullptr);
        SysFile file;
        SysCreate(file, "NEW.BIN", 1, IoCheck::Unguarded);
        if (SysIOResult() != 0) _exit(100);
        SysTerminate(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_FALSE(tree.Exists("d/new.bin"));
}
