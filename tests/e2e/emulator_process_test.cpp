// A run of a DOS program as a process, with fake emulators (shell scripts
// given as DOSFM_DOSBOX) that misbehave as a real one may: children in a
// session of their own, SIGINT and SIGTERM ignored, a start that fails, a
// temporary directory with no room for the run's files. Whatever they do and
// however dosfm ends (Ctrl-C, SIGTERM, SIGHUP, SIGKILL), no process started
// for the run is left and its directory is gone.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/support/drive_dir.h"
#include "e2e/support/host_file.h"
#include "e2e/support/plain_run.h"
#include "e2e/support/private_mount.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"
#include "support/shell_command.h"

namespace {

// An emulator asked to quit that ignores it is killed after two seconds; the
// suite runs many tests side by side under the sanitizers.
constexpr int EndTimeoutMs = 20000;
constexpr const char* NoDisplayNote = "No display: keys do not reach the program; Ctrl-C ends it.";

std::string TempDir(const char* tag) {
    std::string pattern = std::string("/tmp/dosfm-") + tag + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void WriteHostFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool HostFileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Dead: no such process, or one that has ended and waits to be reaped.
bool Gone(pid_t pid) {
    char state = ProcessState(pid);
    return state == 0 || state == 'Z';
}

// Polls until done holds, for at most EndTimeoutMs; also after dosfm has
// ended, when the run may still be going away.
bool Eventually(const std::function<bool()>& done) {
    for (int waited = 0; waited < EndTimeoutMs; waited += 20) {
        if (done()) return true;
        usleep(20 * 1000);
    }
    return done();
}

class FakeEmulatorE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive.Made());
        drive.File("PROG.COM", "\xB4\x4C\xCD\x21");
        fakes = TempDir("fake-emulators");
        tmp = TempDir("fake-emulator-tmp");
        ASSERT_FALSE(fakes.empty() || tmp.empty());
        pids = fakes + "/pids";
    }

    void TearDown() override {
        if (!tmpMounted.empty()) UnmountPrivate(tmpMounted);
        RunShell("rm -rf " + ShellQuote(fakes) + " " + ShellQuote(tmp));
    }

    // A fake emulator: a shell script that is given "-conf FILE -exit".
    // $PIDS names a file for the pid of each process it starts.
    std::string Fake(const std::string& name, const std::string& body) const {
        std::string path = fakes + "/" + name;
        WriteHostFile(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }

    PtyOptions Options(const std::string& emulator) const {
        PtyOptions options = drive.Options();
        options.Env.emplace_back("TMPDIR", tmp);
        options.Env.emplace_back("DOSFM_DOSBOX", emulator);
        options.Env.emplace_back("PIDS", pids);
        options.Unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        return options;
    }

    // Key 4 on PROG.COM with an empty parameter line.
    static void RunProgram(PtySession& pty) {
        ASSERT_TRUE(ListPath(pty, "D:\\", "PROG.COM")) << pty.Describe();
        ASSERT_TRUE(SelectEntry(pty, "PROG.COM")) << pty.Describe();
        pty.Send("4");
        ASSERT_TRUE(WaitForQuestion(pty, "Enter command line: ")) << pty.Describe();
        pty.Send("\r");
    }

    // The pids the fake wrote, once it has written that many.
    std::vector<pid_t> Started(PtySession& pty, std::size_t count) const {
        std::vector<pid_t> found;
        pty.WaitFor(
            [&](PtySession&) {
                found.clear();
                std::string text = ReadHostFile(pids);
                for (std::size_t at = 0; at < text.size();) {
                    std::size_t end = text.find('\n', at);
                    if (end == std::string::npos) break;
                    found.push_back(static_cast<pid_t>(std::atol(text.substr(at, end - at).c_str())));
                    at = end + 1;
                }
                return found.size() >= count;
            },
            EndTimeoutMs);
        return found;
    }

    static bool AllGone(const std::vector<pid_t>& processes) {
        return Eventually([&] {
            for (pid_t p : processes) {
                if (!Gone(p)) return false;
            }
            return true;
        });
    }

    bool TmpEmpty() const {
        return Eventually([this] { return RunShell("ls -A " + ShellQuote(tmp)).Out.empty(); });
    }

    DriveDir drive{"fake-emulator"};
    std::string fakes;
    std::string tmp;
    std::string pids;
    std::string tmpMounted;
};

// How the fakes misbehave: children that leave the emulator's session and
// process group, and signals ignored that would end them.
constexpr const char* LeavesASessionChild =
    "setsid sleep 1000 </dev/null >/dev/null 2>&1 &\n"
    "echo $! >> \"$PIDS\"\n"
    "echo $$ >> \"$PIDS\"\n";
constexpr const char* IgnoresQuitAndWaits =
    "trap '' INT TERM\n"
    "echo $$ >> \"$PIDS\"\n"
    "sleep 1000 &\n"
    "echo $! >> \"$PIDS\"\n"
    "wait\n";
// A child of its own session that is already an orphan while the emulator
// runs on, both deaf to SIGINT and SIGTERM.
constexpr const char* OrphansAGrandchildAndWaits =
    "trap '' INT TERM HUP\n"
    "(setsid sh -c 'trap \"\" INT TERM HUP; sleep 1000 & echo $! >> \"$PIDS\"; wait' "
    "</dev/null >/dev/null 2>&1 &)\n"
    "echo 'written before Ctrl-C' > \"$(dirname \"$2\")/run/OUTPUT.TXT\"\n"
    "echo $$ >> \"$PIDS\"\n"
    "while :; do sleep 1; done\n";

}  // namespace

TEST_F(FakeEmulatorE2E, NoProcessOfTheRunIsLeftWhenTheRunEnds) {
    struct Case {
        const char* name;
        const char* body;
        std::size_t pids;  // the fake writes that many
        bool ctrlC;        // the run is ended by Ctrl-C, else by the emulator itself
        const char* shown;  // the caught output on the run screen
    } cases[] = {
        {"a child in a session of its own", LeavesASessionChild, 2, false, ""},
        {"SIGINT and SIGTERM ignored", IgnoresQuitAndWaits, 2, true, ""},
        {"an orphaned grandchild of its own session", OrphansAGrandchildAndWaits, 2, true, "written before Ctrl-C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(pids.c_str());
        PtySession pty(Options(Fake("emulator", c.body)));
        RunProgram(pty);
        std::vector<pid_t> started = Started(pty, c.pids);
        ASSERT_EQ(started.size(), c.pids) << pty.Describe();
        // The keeper of the run and everything below it, as far as it is seen.
        std::vector<pid_t> run = Descendants(pty.Pid());
        run.insert(run.end(), started.begin(), started.end());
        if (c.ctrlC) pty.Send(PtyKeys::CtrlC);
        ASSERT_TRUE(pty.WaitFor([](PtySession& s) { return s.Contains(PressAnyKey); }, EndTimeoutMs))
            << pty.Describe();
        EXPECT_TRUE(AllGone(run));
        EXPECT_EQ(Descendants(pty.Pid()), std::vector<pid_t>{});
        EXPECT_EQ(pty.RowText(3).find(NoDisplayNote), 0u) << pty.Describe();
        if (*c.shown != '\0') {
            EXPECT_EQ(pty.RowText(4).find(c.shown), 0u) << pty.Describe();
        }
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_TRUE(TmpEmpty());
        ASSERT_TRUE(EndWithEsc(pty));
    }
}

// dosfm ended during a run, also by SIGKILL: the run ends with it, every
// process of it, and its directory is removed.
TEST_F(FakeEmulatorE2E, NoProcessOfTheRunIsLeftWhenDosfmIsEnded) {
    struct Case {
        int signal;
        int exitCode;  // -1: killed by the signal
    } cases[] = {
        {SIGTERM, 128 + SIGTERM},
        {SIGHUP, 128 + SIGHUP},
        {SIGKILL, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        unlink(pids.c_str());
        PtySession pty(Options(Fake("emulator", OrphansAGrandchildAndWaits)));
        RunProgram(pty);
        std::vector<pid_t> started = Started(pty, 2);
        ASSERT_EQ(started.size(), 2u) << pty.Describe();
        std::vector<pid_t> run = Descendants(pty.Pid());
        run.insert(run.end(), started.begin(), started.end());
        EXPECT_FALSE(RunShell("ls -A " + ShellQuote(tmp)).Out.empty());

        pty.Signal(c.signal);
        PtyExit end = pty.WaitExit(EndTimeoutMs);
        if (c.exitCode < 0) {
            EXPECT_TRUE(end.Signaled && end.Signal == c.signal);
        } else {
            EXPECT_TRUE(end.Exited && end.Code == c.exitCode) << end.Code;
        }
        EXPECT_TRUE(AllGone(run));
        EXPECT_TRUE(TmpEmpty());
    }
}

// A run whose configuration or batch file cannot be written whole is not
// started: with no room at all, and with room for the configuration alone.
TEST_F(FakeEmulatorE2E, WithNoRoomForTheRunsFilesNothingIsStarted) {
    constexpr std::size_t Page = 4096;
    constexpr std::size_t Pages = 16;
    std::string why = MountPrivateTmpfs(tmp, Pages * Page);
    if (!why.empty()) GTEST_SKIP() << why;
    tmpMounted = tmp;
    std::string emulator = Fake("emulator", "echo $$ >> \"$PIDS\"\n");
    for (std::size_t left : {0u, 1u}) {
        SCOPED_TRACE(std::to_string(left) + " pages left");
        std::string filler = tmp + "/filler";
        unlink(filler.c_str());
        ASSERT_TRUE(RunShell("head -c " + std::to_string((Pages - left) * Page) + " /dev/zero > " + ShellQuote(filler)).Ok);
        PtySession pty(Options(emulator));
        RunProgram(pty);
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        EXPECT_EQ(pty.RowText(4).find("Not run: the run's files cannot be written in TMPDIR: No space left on device"),
                  0u)
            << pty.Describe();
        EXPECT_EQ(pty.RowText(5).find(PressAnyKey), 0u) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_FALSE(HostFileExists(pids)) << "the emulator was started";
        EXPECT_EQ(RunShell("ls -A " + ShellQuote(tmp)).Out, "filler\n");
        ASSERT_TRUE(EndWithEsc(pty));
    }
}

namespace {

// In the child before dosfm's exec: every fork of dosfm fails as on a system
// out of processes.
void RefuseForks() {
#if defined(__x86_64__)
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vfork, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(126);
    }
#endif
}

}  // namespace

// An emulator that cannot be started says so, instead of a run that seems
// to have had no output.
TEST_F(FakeEmulatorE2E, AnEmulatorThatCannotBeStartedIsSaid) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the fork is refused by a seccomp filter written for x86-64";
#endif
    struct Case {
        const char* name;
        bool refuseForks;
        const char* body;  // the fake emulator's script after its #! line
        const char* reason;
    } cases[] = {
        {"no process can be made", true, "echo $$ >> \"$PIDS\"\n", "Resource temporarily unavailable"},
        {"its interpreter is missing", false, "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string emulator = Fake("emulator", c.body);
        if (!c.refuseForks) WriteHostFile(emulator, "#!/no/such/interpreter\n");
        PtyOptions options = Options(emulator);
        if (c.refuseForks) options.InChild = RefuseForks;
        PtySession pty(options);
        RunProgram(pty);
        ASSERT_TRUE(WaitForHeldMessage(pty)) << pty.Describe();
        // Below the notes, one of which says that names may differ where a
        // refused fork keeps dosfm from serving its view.
        int row = 4;
        while (row < 6 && pty.RowText(row).find("Not run: ") != 0) ++row;
        std::string line = pty.RowText(row);
        EXPECT_EQ(line.find("Not run: cannot start \""), 0u) << pty.Describe();
        EXPECT_NE(line.find("\": " + std::string(c.reason)), std::string::npos) << pty.Describe();
        EXPECT_EQ(pty.RowText(row + 1).find(PressAnyKey), 0u) << pty.Describe();
        pty.Send("k");
        ASSERT_TRUE(WaitForCommandLoop(pty)) << pty.Describe();
        EXPECT_FALSE(HostFileExists(pids));
        EXPECT_TRUE(TmpEmpty());
    }
}
