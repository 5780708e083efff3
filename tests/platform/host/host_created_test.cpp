// A file that SysCreate made has no name until it is closed, whole: it is
// unnamed (O_TMPFILE) or, where the file system has none, under a hidden
// name of its own. Nobody sees it half written; the work given up or the
// program ended before the close (Ctrl-Break, a run-time error, a signal)
// leaves nothing; a name another program took meanwhile is never taken from
// it. Every case runs both ways, and on the file systems that lack the
// newest calls.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/host_created.h"
#include "platform/host/host_fs_fixture.h"
#include "platform/process/terminate.h"
#include "support/descriptors.h"
#include "support/dos_tree.h"

namespace {

using Names = std::vector<std::string>;

class CreatedFileTest : public DosDrivesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DosDrivesTest::SetUp();
        HostTryUnnamedFiles(GetParam());
        tree.File("d/old.txt", "old");
    }
    void TearDown() override { HostTryUnnamedFiles(true); }

    static void Create(SysFile& file, const char* name) {
        SysCreate(file, name, 1, IoCheck::Unguarded);
        ASSERT_EQ(SysIOResult(), 0);
        std::uint16_t done = 0;
        SysWriteBlock(file, "part", 4, done);
        ASSERT_EQ(done, 4);
    }

    // The hidden name, when the file has one.
    Names Others() const {
        Names names;
        for (const std::string& name : tree.List("d")) {
            if (name != "old.txt" && name != "new.bin") names.push_back(name);
        }
        return names;
    }
};

std::string Route(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Unnamed" : "HiddenName";
}

}  // namespace

TEST_P(CreatedFileTest, TheFileHasItsNameOnlyOnceClosed) {
    SysFile file;
    Create(file, "NEW.BIN");
    EXPECT_FALSE(tree.Exists("d/new.bin"));
    EXPECT_EQ(Others().size(), GetParam() ? 0u : 1u);
    SysClose(file);
    EXPECT_EQ(tree.Read("d/new.bin"), "part");
    EXPECT_EQ(Others(), Names{});
    // Closed, it is kept: a later end touches nothing.
    SysRunSignalSafeExitHooks();
    EXPECT_EQ(tree.Read("d/new.bin"), "part");
}

// What a signal handler runs: only the signal-safe exit hooks. The file is
// forgotten, so the close that follows names nothing.
TEST_P(CreatedFileTest, TheSignalSafeHooksLeaveNothing) {
    SysFile file;
    Create(file, "NEW.BIN");
    SysRunSignalSafeExitHooks();
    EXPECT_EQ(Others(), Names{});
    SysClose(file);
    EXPECT_EQ(tree.List("d"), Names{"old.txt"});
}

// Another program put a file of its own under the name while this one was
// written: the close refuses with 80, even stop-on-error, and leaves
// nothing of its own; the other file is as it was.
TEST_P(CreatedFileTest, ANameTakenMeanwhileIsNeverTakenFromItsFile) {
    int before = OpenDescriptorCount();
    SysFile file;
    Create(file, "NEW.BIN");
    tree.File("d/new.bin", "theirs");
    SysClose(file);
    EXPECT_EQ(SysIOResult(), DosFileExists);
    EXPECT_EQ(tree.Read("d/new.bin"), "theirs");
    EXPECT_EQ(Others(), Names{});
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// The name is refused at the creation already when it is taken then.
TEST_P(CreatedFileTest, ANameTakenBeforeIsRefusedAtOnce) {
    tree.File("d/taken.bin", "theirs");
    SysFile file;
    SysCreate(file, "D:\\TAKEN.BIN", 1, IoCheck::Unguarded);
    EXPECT_EQ(SysIOResult(), DosAccessDenied);
    EXPECT_EQ(tree.Read("d/taken.bin"), "theirs");
}

TEST_P(CreatedFileTest, DiscardLeavesNothingAndClosesTheFile) {
    int before = OpenDescriptorCount();
    SysFile file;
    Create(file, "NEW.BIN");
    SysDiscard(file);
    EXPECT_EQ(tree.List("d"), Names{"old.txt"});
    EXPECT_EQ(file.Open, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// Ending the usual way (Ctrl-Break, a run-time error) runs the same hook.
TEST_P(CreatedFileTest, TheProgramsEndLeavesNothing) {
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
    EXPECT_EQ(tree.List("d"), Names{"old.txt"});
}

// The host refuses the name at the close: the directory was removed
// meanwhile (by another program), or, on the hidden route, the hidden file
// was. The close, stop-on-error, leaves that to SysIOResult as a name that
// could not be made, and nothing of the file is left.
TEST_P(CreatedFileTest, ANameTheHostRefusesAtTheCloseIsLeftForIOResult) {
    struct Case {
        const char* Name;
        bool HiddenOnly;
        const char* Removed;  // host path in the tree, removed with all in it
    };
    const Case cases[] = {
        {"DirectoryRemoved", false, "d/sub"},
        {"HiddenFileRemoved", true, nullptr},
    };
    for (const Case& c : cases) {
        if (c.HiddenOnly && GetParam()) continue;
        SCOPED_TRACE(c.Name);
        tree.Dir("d/sub");
        int before = OpenDescriptorCount();
        SysFile file;
        Create(file, "D:\\SUB\\NEW.BIN");
        if (c.Removed != nullptr) {
            std::filesystem::remove_all(tree.Path(c.Removed));
        } else {
            Names hidden = tree.List("d/sub");
            ASSERT_EQ(hidden.size(), 1u);
            std::filesystem::remove(tree.Path("d/sub/" + hidden[0]));
        }
        SysClose(file);
        EXPECT_EQ(SysIOResult(), DosCannotMake);
        EXPECT_EQ(SysLastCause(), SysCause::Gone);
        EXPECT_EQ(OpenDescriptorCount(), before);
        EXPECT_FALSE(tree.Exists("d/sub/new.bin"));
        std::filesystem::remove_all(tree.Path("d/sub"));
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, CreatedFileTest, ::testing::Bool(), Route);

// The file is written and named on every kind of host file system, also
// where neither unnamed files nor RENAME_NOREPLACE are known (bindfs) and
// where there are no hard links either (fusefat).
class CreatedOnHostFsTest : public HostFsTest {
protected:
    // A new file for new.bin with these bytes, not yet named.
    int Written(const std::string& bytes) {
        int fd = HostCreateRemembered(Dir(), At("new.bin"));
        EXPECT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fd;
    }
};

TEST_P(CreatedOnHostFsTest, TheWholeFileGetsItsNameAndNothingElseStays) {
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    int fd = Written(bytes);
    EXPECT_EQ(HostNameCreated(fd), 0);
    close(fd);
    EXPECT_EQ(Tree(), (HostTree{{"new.bin", bytes}}));
}

TEST_P(CreatedOnHostFsTest, ANameTakenMeanwhileStaysWithItsFile) {
    int fd = Written("ours");
    Make({{"new.bin", "theirs"}});
    EXPECT_EQ(HostNameCreated(fd), EEXIST);
    close(fd);
    EXPECT_EQ(Tree(), (HostTree{{"new.bin", "theirs"}}));
}

INSTANTIATE_ON_HOST_FILE_SYSTEMS(CreatedOnHostFsTest);

// Another program moved the hidden file away and made one of its own under
// the hidden name: the end removes neither.
TEST(CreatedHiddenFileTest, AFileAnotherProgramPutUnderTheHiddenNameStays) {
    DosTree tree;
    tree.Map({{'D', "d"}}, "d");
    HostTryUnnamedFiles(false);
    SysFile file;
    SysCreate(file, "NEW.BIN", 1, IoCheck::Unguarded);
    ASSERT_EQ(SysIOResult(), 0);
    HostTryUnnamedFiles(true);
    Names hidden = tree.List("d");
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_EQ(std::rename(tree.Path("d/" + hidden[0]).c_str(), tree.Path("d/moved.bin").c_str()), 0);
    tree.File("d/" + hidden[0], "theirs");
    SysRunSignalSafeExitHooks();
    EXPECT_EQ(tree.Read("d/" + hidden[0]), "theirs");
    EXPECT_TRUE(tree.Exists("d/moved.bin"));
    SysClose(file);
    EXPECT_FALSE(tree.Exists("d/new.bin"));
}
