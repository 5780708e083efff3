// SysExec: the host program behind a DOS path, run directly (fork and execv,
// no shell) with the terminal handed to it until it ends; or a DOS program,
// which runs in the emulator (dos_emulator.h).

#include "platform/dos/dos_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_emulator.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_volume.h"
#include "platform/console/console.h"

namespace {

bool Runnable(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(hostPath.c_str(), X_OK) == 0;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const char* path, char* const* argv, const char* cwd, pid_t dosfm) {
    // The program does not outlive dosfm: should a signal end dosfm while it
    // runs, it gets the hang-up that a closed terminal would give it, instead
    // of going on writing over the user's shell.
    DosChildStart(SIGHUP, dosfm);
    if (chdir(cwd) == 0) execv(path, argv);
    _exit(127);
}

void WaitFor(pid_t child) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt;
    struct sigaction oldQuit;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
}

}  // namespace

void DosChildStart(int deathSignal, pid_t dosfm) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, deathSignal);
    if (getppid() != dosfm) _exit(127);
}

void DosHandConsole(bool keysReachChild) {
    ConsoleBackend* console = ConBackend();
    if (console == nullptr) return;
    if (keysReachChild) {
        console->HandToChild();
    } else {
        console->HandToChildWithoutKeys();
    }
}

void DosTakeConsoleBack() {
    ConsoleBackend* console = ConBackend();
    if (console != nullptr) console->TakeBackFromChild();
}

std::vector<std::string> DosSplitParams(std::string_view params) {
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    for (char c : params) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) args.push_back(arg);
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(arg);
    return args;
}

namespace {

// A DOS program for the emulator, by its name and, on a host drive, its
// first bytes (a host program with a DOS extension stays a host program).
bool ForEmulator(const DosPath& path) {
    if (path.Parts.empty() || !DosDriveValid(path.Drive)) return false;
    // A file that is no host file (one inside an image) is told by its name
    // alone, when it is there.
    DosVolume& volume = DosVolumeOf(path.Drive);
    std::string hostPath;
    if (!volume.HostPathOf(path, hostPath)) {
        DosNode node;
        return volume.Lookup(path, node) == 0 && node.Exists && (node.Attr & AttrDirectory) == 0 &&
               DosIsDosProgram(path.Parts.back().Name, "");
    }
    char head[4] = {};
    ssize_t got = -1;
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = read(fd, head, sizeof head);
        close(fd);
    }
    std::string_view host(hostPath);
    host.remove_prefix(host.find_last_of('/') + 1);
    return got >= 0 && DosIsDosProgram(host, std::string_view(head, static_cast<std::size_t>(got)));
}

}  // namespace

SysExecPlan SysPlanExec(std::string_view program, std::string_view params) {
    DosPath path = DosExpand(program);
    if (!ForEmulator(path)) return {};
    EmulatorPlan plan = EmulatorPlanRun(DosPathText(path), params);
    return {plan.Runs, plan.Line, plan.Note};
}

SysExecResult SysExec(std::string_view program, std::string_view params) {
    DosPath path = DosExpand(program);
    SysExecResult result;
    if (ForEmulator(path)) return EmulatorRun(DosPathText(path), params);
    // Only a program that is a host file runs: none from inside a disk image.
    std::string hostPath;
    if (path.Parts.empty() || !DosDriveValid(path.Drive) || !DosVolumeOf(path.Drive).HostPathOf(path, hostPath) ||
        !Runnable(hostPath)) {
        return result;
    }
    std::vector<std::string> args = DosSplitParams(params.substr(0, DosParamsMax));
    std::vector<char*> argv;
    argv.push_back(hostPath.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A program runs in the current directory of the current drive; while a
    // drive with no host directory is current (a disk image), in the host
    // directory the program had before.
    std::string cwd;
    if (!DosDriveValid(DosCurrentDrive)) {
        cwd.assign(1, '/');
    } else if (!DosVolumeOf(DosCurrentDrive).HostCwd(cwd)) {
        cwd.assign(1, '.');
    }

    DosHandConsole(true);
    pid_t dosfm = getpid();
    pid_t child = fork();
    if (child == 0) RunChild(hostPath.c_str(), argv.data(), cwd.c_str(), dosfm);
    if (child > 0) WaitFor(child);
    DosTakeConsoleBack();
    return result;
}
