/*
 * Checks how a DOS parameter line is cut into arguments and how SysExec runs a host program or the
 * emulator. The fixture puts small shell scripts in a mapped host tree, makes D:\WORK current and
 * installs a headless console whose two hooks write to a shared log. Scripts leave what they saw
 * in out.txt, so a test reads that file for the child's side and the log for the console's
 * hand-over and return. The signal tests also change the test process's own signal state or
 * environment, and put it back before checking results.
 */
#include "platform/dos/dos_exec.h"

#include <signal.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/console/console.h"
#include "support/dos_tree.h"
#include "support/headless_console.h"

namespace {

// The hooks take no arguments, so they reach the running test's tree through this pointer. It is
// valid only from SetUp to TearDown.
const DosTree* hookTree = nullptr;
std::vector<std::string> hookCalls;

// Each hook notes whether the program had already run when it was called.
void CountSuspend() {
    hookCalls.push_back(hookTree->Exists("d/work/out.txt") ? "suspend after run" : "suspend");
}

// The good case is the reverse of the one in CountSuspend: out.txt must already be there, so a
// correct run logs exactly "suspend", "resume".
void CountResume() {
    hookCalls.push_back(hookTree->Exists("d/work/out.txt") ? "resume" : "resume before run");
}

class DosExecTest : public DosDrivesTest {
protected:
    void SetUp() override {
        DosDrivesTest::SetUp();
        tree.Dir("d/work");
        // The path out.txt is relative, so finding it in d/work already proves the working
        // directory. Brackets around each argument make an empty one visible as [].
        tree.File("d/bin/args.sh",
                  "#!/bin/sh\n"
                  "pwd > out.txt\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> out.txt; done\n",
                  0755);
        // Lacks the execute bit; if it were run all the same, out.txt would give it away.
        tree.File("d/bin/plain.sh", "#!/bin/sh\ntouch out.txt\n", 0644);
        SysChDir("D:\\WORK");
        SysIOResult();
        hookTree = &tree;
        hookCalls.clear();
        console.OnHandToChild = CountSuspend;
        console.OnTakeBackFromChild = CountResume;
        ConInitWith(&console);
    }
    void TearDown() override {
        // The console is a member of the fixture, so the pointer to it has to be withdrawn before
        // the fixture is destroyed.
        ConInitWith(nullptr);
        hookTree = nullptr;
    }
    HeadlessConsole console;
};

}  // namespace

// A quote mark only switches grouping on or off and is itself dropped, so pre"mid dle"post stays
// one argument. A run of blanks yields no empty argument, but a pair of quotes does.
TEST(DosParams, SplitAtBlanksWithQuotesGrouping) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(DosSplitParams(""), Args{});
    EXPECT_EQ(DosSplitParams("   "), Args{});
    EXPECT_EQ(DosSplitParams("a  b\tc"), (Args{"a", "b", "c"}));
    EXPECT_EQ(DosSplitParams("\"two words\" x"), (Args{"two words", "x"}));
    EXPECT_EQ(DosSplitParams("a \"\" b"), (Args{"a", "", "b"}));
    EXPECT_EQ(DosSplitParams("pre\"mid dle\"post"), (Args{"premid dlepost"}));
    EXPECT_EQ(DosSplitParams("\"open end"), (Args{"open end"}));
    EXPECT_EQ(DosSplitParams("$HOME;rm *|x"), (Args{"$HOME;rm", "*|x"}));  // no shell sees them
}

TEST_F(DosExecTest, RunsTheProgramWithItsArgumentsInTheCurrentDirectory) {
    SysExec("D:\\BIN\\ARGS.SH", "one \"two words\" \"\" $HOME *");
    EXPECT_EQ(tree.Read("d/work/out.txt"),
              tree.Path("d/work") + "\n[one]\n[two words]\n[]\n[$HOME]\n[*]\n");
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"suspend", "resume"}));
}

TEST_F(DosExecTest, ProgramThatCannotStartChangesNothing) {
    SysExec("D:\\BIN\\PLAIN.SH", "");  // not executable
    SysExec("D:\\BIN\\NONE.EXE", "");
    SysExec("D:\\BIN", "");
    SysExec("Q:\\X.EXE", "");
    EXPECT_FALSE(tree.Exists("d/work/out.txt"));
    // The console must not be handed over for a program that cannot start, so neither hook may
    // have been called.
    EXPECT_TRUE(hookCalls.empty());
}

TEST_F(DosExecTest, ChildGetsDefaultSignalsAndDosfmIgnoresInterruptsWhileWaiting) {
    tree.File("d/bin/sig.sh",
              "#!/bin/sh\n"
              "grep -E '^(SigBlk|SigIgn)' /proc/self/status > out.txt\n"
              "kill -INT $PPID\n"
              "kill -QUIT $PPID\n",
              0755);
    // An ignored SIGPIPE and a blocked SIGUSR1 would both be inherited across exec, so the zero
    // masks read by the child show that they were reset for it.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1;
    sigset_t oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &oldMask);
    struct sigaction intBefore;
    sigaction(SIGINT, nullptr, &intBefore);

    SysExec("D:\\BIN\\SIG.SH", "");  // the test process survives the child's SIGINT and SIGQUIT

    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    struct sigaction intAfter;
    sigaction(SIGINT, nullptr, &intAfter);
    EXPECT_EQ(intAfter.sa_handler, intBefore.sa_handler);
    // grep inherits what its shell was given: nothing blocked, nothing ignored
    // (SIGXFSZ, which dosfm ignores, included).
    EXPECT_EQ(tree.Read("d/work/out.txt"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// A Ctrl-C that comes before dosfm waits for the emulator (here at the very
// hand-over of the console) ends the run, which would otherwise last as long
// as the emulator's sleep: the emulator is killed, deaf to SIGINT and SIGTERM
// or not yet, and the run's directory is gone.
TEST_F(DosExecTest, ACtrlCBeforeTheWaitEndsTheRun) {
    tree.File("d/bin/wait.com", "\xB4\x4C\xCD\x21");
    // Ignored signals stay ignored across exec, so sleep is deaf to INT and TERM too, and exec
    // keeps the pid that $$ wrote down.
    tree.File("fake/emulator", "#!/bin/sh\ntrap '' INT TERM\necho $$ > \"$PIDFILE\"\nexec sleep 1000\n", 0755);
    tree.Dir("tmp");
    struct Variable {
        const char* name;
        std::string value;  // empty: unset
    } variables[] = {
        {"DOSFM_DOSBOX", tree.Path("fake/emulator")},
        {"PIDFILE", tree.Path("fake/pid")},
        {"TMPDIR", tree.Path("tmp")},
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
    };
    // Holds only the variables that were set before; afterwards all are unset and these put back,
    // so one that was absent ends up absent again.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const Variable& v : variables) {
        if (const char* was = getenv(v.name)) saved.emplace_back(v.name, was);
        if (v.value.empty()) {
            unsetenv(v.name);
        } else {
            setenv(v.name, v.value.c_str(), 1);
        }
    }
    console.OnHandToChild = [] { raise(SIGINT); };

    SysExecResult result = SysExec("D:\\BIN\\WAIT.COM", "");

    for (const Variable& v : variables) unsetenv(v.name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(result.Why, "");
    EXPECT_TRUE(result.Caught);
    std::string pid = tree.Read("fake/pid");
    // The emulator may be killed before it has written its pid, and then there is none to look up.
    if (!pid.empty()) {
        // Signal 0 sends nothing and only asks whether the process exists. An unreaped child would
        // still count, so a failure here also means it was waited for.
        EXPECT_NE(kill(std::stoi(pid), 0), 0) << "the emulator is still there";
    }
    // TMPDIR points here, so a run directory left behind would be listed.
    EXPECT_EQ(tree.List("tmp"), std::vector<std::string>{});
}
