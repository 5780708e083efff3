// The mount goes with the serving: at Stop, with a client still inside it,
// and when the serving process ends by a signal or by its exit, as root
// (mount(2)) and as a plain user (fusermount3).

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fuse/fuse_child.h"
#include "platform/fuse/fuse_fixture.h"
#include "platform/process/terminate.h"
#include "support/child_result.h"

namespace {

bool Gone(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

// A process that holds a file of the tree open when the serving stops: Stop
// does not wait for it, the tree gets the file closed, and the process's
// next call fails at once instead of hanging.
TEST_F(FuseTest, StopLeavesNoMountAndNoClientWaiting) {
    SERVE_OR_SKIP();
    tree.File("/HELD.TXT", "");
    ASSERT_TRUE(MountedAt(mountPoint));
    // A shell (exec'd, so it holds no descriptor of the serving side) writes
    // into the file, says so, and reads again once told to.
    int toShell[2];
    int fromShell[2];
    ASSERT_EQ(pipe(toShell), 0);
    ASSERT_EQ(pipe(fromShell), 0);
    pid_t shell = fork();
    if (shell == 0) {
        dup2(toShell[0], 0);
        dup2(fromShell[1], 1);
        dup2(fromShell[1], 2);
        execl("/bin/sh", "sh", "-c",
              "exec 3<>\"$1\" && printf abc >&3 && echo opened && read go && cat <&3; echo \"ended $?\"", "sh",
              At("HELD.TXT").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toShell[0]);
    close(fromShell[1]);
    FuseChild said{shell, fromShell[0]};
    ASSERT_EQ(said.Line(), "opened");
    EXPECT_EQ(tree.Data("/HELD.TXT"), "abc");
    EXPECT_EQ(tree.OpenCount(), 1);

    server->Stop();
    EXPECT_FALSE(MountedAt(mountPoint));
    EXPECT_TRUE(Gone(mountPoint));
    EXPECT_EQ(tree.OpenCount(), 0);
    ASSERT_EQ(write(toShell[1], "go\n", 3), 3);
    close(toShell[1]);
    std::string output = said.Line();
    EXPECT_NE(output.find("not connected"), std::string::npos) << output;
    EXPECT_EQ(said.Line(), "ended 1");
    said.Wait();
    // A second stop finds nothing to do.
    server->Stop();
    EXPECT_TRUE(Gone(mountPoint));
}

// Another program unmounts the tree meanwhile: the serving ends with the
// connection, and Stop still returns and removes the mount point.
TEST_F(FuseTest, AnUnmountFromOutsideEndsTheServingAndStopCleansUp) {
    if (geteuid() != 0) GTEST_SKIP() << "unmounting another process's mount here needs root";
    SERVE_OR_SKIP();
    tree.File("/F.TXT", "f");
    ASSERT_EQ(std::system(("cat " + At("F.TXT") + " >/dev/null").c_str()), 0);
    ASSERT_EQ(umount2(mountPoint.c_str(), 0), 0);
    EXPECT_FALSE(MountedAt(mountPoint));
    server->Stop();
    EXPECT_TRUE(Gone(mountPoint));
}

class FuseStopTest : public FuseTest, public ::testing::WithParamInterface<bool> {};

// Serving and stopping leave no process behind (fusermount3 mounts for a
// plain user and ends), and nothing mounted, as root and as a plain user.
TEST_P(FuseStopTest, AServeAndStopLeaveNoProcessAndNoMount) {
    bool plain = GetParam();
    std::string scratch = base + "/dev";
    ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
    if (plain && geteuid() == 0) {
        ASSERT_EQ(chown(base.c_str(), PlainUid, PlainGid), 0);
    }
    std::string result = ResultOfChild([&]() -> std::string {
        if (plain) {
            std::string why = LetEveryUserOpenFuse(scratch);
            if (!why.empty()) return "(skip: " + why + ")";
            if (!BecomePlainUser()) return "cannot become the plain user";
        }
        MemoryTree served;
        served.File("/F.TXT", "f");
        std::string found;
        for (int run = 0; run < 3; ++run) {
            std::string why;
            std::unique_ptr<FuseServer> s = FuseServe(served, mountPoint, why);
            if (s == nullptr) return "(skip: the mount is refused: " + why + ")";
            if (std::system(("cat " + mountPoint + "/F.TXT >/dev/null").c_str()) != 0) found += "not readable; ";
            s->Stop();
            if (MountedAt(mountPoint) || !Gone(mountPoint)) found += "left mounted; ";
        }
        int status = 0;
        if (waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD) found += "a child process is left; ";
        return found.empty() ? "ok" : found;
    });
    if (result.rfind("(skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "ok");
}

INSTANTIATE_TEST_SUITE_P(Users, FuseStopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PlainUser" : "Root"; });

enum class End {
    Signal,        // SIGTERM, whose handler runs the signal-safe exit hooks
    Exit,          // SysTerminate on the main thread
    ExitInATree,   // SysTerminate inside a call of the tree, on the serving thread, a client waiting
};

struct EndCase {
    const char* Name;
    bool PlainUser;
    End How;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.Name; }

// A tree whose reads end the process, as a stop-on-error read does.
class EndingTree : public MemoryTree {
public:
    int Read(FuseHandle, std::uint64_t, void*, std::size_t, std::size_t&) override { SysTerminate(100); }
};

class FuseEndTest : public FuseTest, public ::testing::WithParamInterface<EndCase> {};

// The serving process ends while the tree is mounted and a client has just
// used it: nothing is left mounted, and the mount point is gone when the
// process is (so it was unmounted by the process, not later by a helper).
// The whole case runs in a child of the test with a mount namespace of its
// own where the plain user may open /dev/fuse.
TEST_P(FuseEndTest, AnEndOfTheServingProcessTakesTheMountAway) {
    const EndCase& c = GetParam();
    std::string scratch = base + "/dev";
    ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
    if (c.PlainUser && geteuid() == 0) {
        ASSERT_EQ(chown(base.c_str(), PlainUid, PlainGid), 0);
    }
    std::string result = ResultOfChild([&]() -> std::string {
        if (c.PlainUser) {
            std::string why = LetEveryUserOpenFuse(scratch);
            if (!why.empty()) return "(skip: " + why + ")";
        }
        FuseChild child = StartFuseChild([&](int out) {
            if (c.PlainUser && !BecomePlainUser()) {
                Report(out, "(cannot become the plain user)");
                return 1;
            }
            EndingTree served;
            served.File("/F.TXT", "f");
            std::string why;
            std::unique_ptr<FuseServer> s = FuseServe(served, mountPoint, why);
            if (s == nullptr) {
                Report(out, "(skip: the mount is refused: " + why + ")");
                return 1;
            }
            SysSetTerminateHandler([](int) { _exit(4); });
            struct sigaction onTerm = {};
            onTerm.sa_handler = [](int) {
                SysRunSignalSafeExitHooks();
                _exit(3);
            };
            sigaction(SIGTERM, &onTerm, nullptr);
            Report(out, "serving");
            if (c.How == End::Exit) SysTerminate(0);
            for (;;) pause();
        });
        std::string said = child.Line();
        if (said != "serving") {
            child.Wait();
            return said;
        }
        std::string found;
        // Another process of the same user uses the tree.
        std::string as = c.PlainUser && geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        if (c.How == End::Signal) {
            if (!MountedAt(mountPoint)) found += "not mounted while served; ";
            if (std::system((as + "ls " + mountPoint + " >/dev/null").c_str()) != 0) found += "not listed; ";
            kill(child.Pid, SIGTERM);
        } else if (c.How == End::ExitInATree) {
            // The read never gets its answer: it fails once the server is gone.
            if (std::system((as + "cat " + mountPoint + "/F.TXT >/dev/null 2>&1").c_str()) == 0) found += "read; ";
        }
        int code = child.Wait();
        if (code != (c.How == End::Signal ? 3 : 4)) found += "ended with " + std::to_string(code) + "; ";
        if (MountedAt(mountPoint)) found += "still mounted; ";
        if (!Gone(mountPoint)) found += "the mount point is left; ";
        return found.empty() ? "ok" : found;
    });
    if (result.rfind("(skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "ok");
}

INSTANTIATE_TEST_SUITE_P(Ends, FuseEndTest,
                         ::testing::Values(EndCase{"RootBySignal", false, End::Signal},
                                           EndCase{"RootByExit", false, End::Exit},
                                           EndCase{"RootByAnExitInATreeCall", false, End::ExitInATree},
                                           EndCase{"PlainUserBySignal", true, End::Signal},
                                           EndCase{"PlainUserByExit", true, End::Exit},
                                           EndCase{"PlainUserByAnExitInATreeCall", true, End::ExitInATree}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.Name; });
