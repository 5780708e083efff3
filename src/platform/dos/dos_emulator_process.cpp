// The emulator as a process: its command, the keeper that starts it with
// dosfm's environment (SDL's dummy drivers without a display) and leaves no
// process of the run behind, and dosfm's wait for the run, which Ctrl-C cuts
// short. How the keeper works is in dos_emulator_process.h.
//
// Everything after a fork, in the keeper and in the emulator before its
// exec, makes only async-signal-safe calls on what dosfm prepared before the
// fork: dosfm may have other threads.

#include "platform/dos/dos_emulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos/dos_emulator_files.h"
#include "platform/dos/dos_exec.h"
#include "platform/process/terminate.h"
#include "platform/fuse/fuse_serve.h"

namespace {

constexpr const char* DefaultCommand = "dosbox";
constexpr const char* DefaultPackage = "dosbox";
// How long an emulator asked to quit has before it is killed.
constexpr long long QuitGraceMs = 2000;
// How much longer than that dosfm, ended by a signal, waits for the keeper.
constexpr long long EndWaitExtraMs = 3000;
// The byte dosfm sends the keeper for Ctrl-C.
constexpr char QuitByte = 'q';
// Children of the keeper killed in one round; the rest in the next.
constexpr int ChildrenPerRound = 256;

// The command as a message shows it, cut so that the message stays one line.
std::string Shown(std::string command) {
    if (command.size() > 16) command.replace(13, std::string::npos, "...");
    return command;
}

std::string CannotStart(const std::string& command, int error) {
    return "Not run: cannot start \"" + Shown(command) + "\": " + std::strerror(error);
}

long long NowMs() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SetHandler(int sig, void (*handler)(int), struct sigaction* old = nullptr) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, old);
}

void Noop(int) {}

// --- What the keeper is handed, all made before the fork ------------------

struct KeeperPlan {
    const char* Command;
    char* const* Argv;
    char* const* Envp;
    const char* RunDir;
    int Control;       // the keeper's end: a QuitByte for Ctrl-C, end of file when dosfm is gone
    int ControlWrite;  // dosfm's end, closed in the keeper
    int Report;        // write end: an errno when the emulator could not be started
    int ReportRead;    // dosfm's end, closed in the keeper
    pid_t Dosfm;
};

void ReportError(int fd, int error) {
    ssize_t wrote = write(fd, &error, sizeof error);
    static_cast<void>(wrote);  // dosfm reads a short or missing report as a start
}

// The emulator, between fork and exec.
[[noreturn]] void StartEmulator(const KeeperPlan& p, pid_t keeper) {
    DosChildStart(SIGKILL, keeper);
    // The emulator's own messages never reach dosfm's screen.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvpe(p.Command, p.Argv, p.Envp);
    }
    ReportError(p.Report, errno);
    _exit(127);
}

struct ChildList {
    pid_t Parent = 0;
    pid_t Found[ChildrenPerRound] = {};
    int Count = 0;
};

// One entry of /proc: a child of the list's parent when the parent field of
// its stat, "pid (comm) S ppid ...", names it; comm may hold anything, the
// state follows the last ')'.
void NoteChild(int proc, const char* name, void* list) {
    auto& children = *static_cast<ChildList*>(list);
    if (name[0] < '1' || name[0] > '9' || children.Count >= ChildrenPerRound) return;
    char path[32];
    std::size_t n = 0;
    for (; name[n] != '\0' && n + sizeof "/stat" < sizeof path; ++n) path[n] = name[n];
    if (name[n] != '\0') return;
    std::memcpy(path + n, "/stat", sizeof "/stat");
    int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char stat[512];
    ssize_t got = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (got <= 0) return;
    stat[got] = '\0';
    const char* end = std::strrchr(stat, ')');
    if (end == nullptr || end[1] == '\0' || end[2] == '\0') return;
    long ppid = 0;
    for (const char* c = end + 4; *c >= '0' && *c <= '9'; ++c) ppid = ppid * 10 + (*c - '0');
    if (ppid != children.Parent) return;
    long pid = 0;
    for (const char* c = name; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
    children.Found[children.Count++] = static_cast<pid_t>(pid);
}

// The children of the parent, from each process's /proc/<pid>/stat (which
// every kernel has, unlike the children lists); false without /proc.
bool ChildrenOf(pid_t parent, ChildList& children) {
    children.Parent = parent;
    children.Count = 0;
    int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return false;
    EmulatorFilesEachName(proc, NoteChild, &children);
    close(proc);
    return true;
}

// Kills every process below the keeper, top down: once a killed child is
// reaped, its own children are the keeper's, for the next round. Ends when
// the keeper has no child left, and so no descendant.
void KillDescendants() {
    ChildList children;
    for (;;) {
        if (!ChildrenOf(getpid(), children) || children.Count == 0) {
            // None left, or no /proc to find them: whatever has ended is reaped.
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return;
        }
        for (int i = 0; i < children.Count; ++i) kill(children.Found[i], SIGKILL);
        for (int i = 0; i < children.Count; ++i) {
            while (waitpid(children.Found[i], nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

volatile sig_atomic_t keeperAsked = 0;

void OnKeeperTerm(int) {
    keeperAsked = 1;
}

[[noreturn]] void Keeper(const KeeperPlan& p) {
    // dosfm's handlers are not the keeper's. Ctrl-C and Ctrl-\ reach the
    // whole process group, and dosfm decides for the keeper; a hang-up ends
    // dosfm, which the socket then tells. Ctrl-C stays blocked, as dosfm had it
    // at the fork, until it is ignored.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE}) SetHandler(sig, SIG_IGN);
    SetHandler(SIGCHLD, Noop);
    SetHandler(SIGTERM, OnKeeperTerm);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGCHLD);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_SETMASK, &held, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    close(p.ControlWrite);
    close(p.ReportRead);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (getppid() != p.Dosfm) {
        // dosfm ended before the keeper began: there is no run to keep.
        EmulatorFilesRemove(p.RunDir);
        _exit(0);
    }

    pid_t self = getpid();
    pid_t emulator = fork();
    if (emulator == 0) StartEmulator(p, self);
    if (emulator < 0) {
        ReportError(p.Report, errno);
        _exit(0);
    }
    struct pollfd control = {p.Control, POLLIN, 0};
    bool dosfmGone = false;
    long long killAt = -1;  // once asked to quit
    bool killed = false;
    for (;;) {
        bool emulatorGone = false;
        pid_t got = 0;
        while ((got = waitpid(-1, nullptr, WNOHANG)) > 0) emulatorGone = emulatorGone || got == emulator;
        if (emulatorGone || (got < 0 && errno == ECHILD)) break;
        bool quit = keeperAsked != 0;
        if (control.fd >= 0 && control.revents != 0) {
            char byte = 0;
            ssize_t n = read(control.fd, &byte, 1);
            if (n == 1) {
                quit = true;  // Ctrl-C
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Also after a Ctrl-C: the run's directory is then the keeper's to remove.
                dosfmGone = true;
                quit = true;
                control.fd = -1;  // nothing more to hear
            }
        }
        if (quit && killAt < 0) {
            // Asked first, as closing its window would ask it.
            kill(emulator, SIGTERM);
            killAt = NowMs() + QuitGraceMs;
        }
        struct timespec wait = {};
        struct timespec* limit = nullptr;
        if (killAt >= 0 && !killed) {
            long long left = killAt - NowMs();
            if (left <= 0) {
                kill(emulator, SIGKILL);
                killed = true;
            } else {
                wait.tv_sec = left / 1000;
                wait.tv_nsec = (left % 1000) * 1000000;
                limit = &wait;
            }
        }
        control.revents = 0;
        ppoll(&control, 1, limit, &unblocked);
    }
    KillDescendants();
    if (dosfmGone) {
        // dosfm's served view of the drives, whose server died with it.
        FuseUnmountAllAtEnd();
        EmulatorFilesRemove(p.RunDir);
    }
    _exit(0);
}

// --- dosfm's side ---------------------------------------------------------

volatile sig_atomic_t interrupted = 0;
// While a run goes on: the keeper, and dosfm's end of its control socket.
volatile sig_atomic_t runKeeper = 0;
volatile sig_atomic_t runControl = -1;

void OnInterrupt(int) {
    interrupted = 1;
}

// dosfm ends during a run (a signal): the closed socket tells the keeper, which
// ends the run and removes its directory; dosfm waits for that, so that no
// process of the run outlives it. Only for so long: a keeper stuck on a
// process that will not die goes on alone.
void EndRunAtExit() {
    pid_t keeper = runKeeper;
    if (keeper <= 0) return;
    runKeeper = 0;
    close(runControl);
    for (long long waited = 0; waited < QuitGraceMs + EndWaitExtraMs; waited += 10) {
        pid_t got = waitpid(keeper, nullptr, WNOHANG);
        if (got == keeper || (got < 0 && errno != EINTR)) return;
        struct timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
}

// dosfm's environment for the emulator; without a display, SDL's dummy video
// and sound.
std::vector<std::string> EmulatorEnvironment(bool headless) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (headless && (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0)) continue;
        env.emplace_back(entry);
    }
    if (headless) {
        env.emplace_back("SDL_VIDEODRIVER=dummy");
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    }
    return env;
}

bool OnPath(const std::string& command) {
    if (command.find('/') != std::string::npos) return access(command.c_str(), X_OK) == 0;
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        std::string full = dir;
        full += '/';
        full += command;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

bool EmulatorHasDisplay() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::string EmulatorRunNote() {
    return EmulatorHasDisplay() ? "" : "No display: keys do not reach the program; Ctrl-C ends it.";
}

std::string EmulatorCommand() {
    const char* named = getenv("DOSFM_DOSBOX");
    return named != nullptr && *named != '\0' ? named : DefaultCommand;
}

bool EmulatorFound(std::string& why) {
    std::string command = EmulatorCommand();
    if (OnPath(command)) return true;
    why = "Not run: no DOS emulator \"" + Shown(command) + "\" here";
    // Only the default command is known to come in a package.
    why += command == DefaultCommand ? std::string("; install the package ") + DefaultPackage : " (DOSFM_DOSBOX)";
    return false;
}

EmulatorEnd EmulatorStartAndWait(const EmulatorStart& start) {
    static bool hooked = false;
    if (!hooked) {
        SysAddSignalSafeExitHook(EndRunAtExit);
        hooked = true;
    }
    EmulatorEnd end;
    // Made before the fork: the keeper and the emulator allocate nothing.
    std::string command = start.Command;
    std::string conf = start.Conf;
    std::vector<std::string> env = EmulatorEnvironment(start.Headless);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {command.data(), const_cast<char*>("-conf"), conf.data(), const_cast<char*>("-exit"), nullptr};
    int control[2];
    int report[2];
    // A socket rather than a pipe: a Ctrl-C sent to a keeper that has just
    // ended must not end dosfm with SIGPIPE.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        end.Why = CannotStart(command, errno);
        return end;
    }
    if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
        end.Why = CannotStart(command, errno);
        close(control[0]);
        close(control[1]);
        return end;
    }
    KeeperPlan plan{command.c_str(), argv, envp.data(), start.RunDir.c_str(), control[0], control[1], report[1],
                    report[0], getpid()};

    // From here a Ctrl-C is held until the wait takes it, wherever it lands.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    struct sigaction oldInt;
    struct sigaction oldQuit;
    struct sigaction oldChild;
    interrupted = 0;
    SetHandler(SIGINT, OnInterrupt, &oldInt);
    SetHandler(SIGQUIT, SIG_IGN, &oldQuit);
    SetHandler(SIGCHLD, Noop, &oldChild);
    DosHandConsole(!start.Headless);

    pid_t keeper = fork();
    if (keeper == 0) Keeper(plan);
    int forkError = errno;
    close(control[0]);
    close(report[1]);
    if (keeper > 0) {
        runControl = control[1];
        runKeeper = keeper;
        sigset_t waiting = before;
        sigdelset(&waiting, SIGINT);
        sigdelset(&waiting, SIGCHLD);
        bool asked = false;
        for (;;) {
            pid_t got = waitpid(keeper, nullptr, WNOHANG);
            if (got == keeper || (got < 0 && errno != EINTR)) break;
            if (interrupted != 0 && !asked) {
                ssize_t wrote = send(control[1], &QuitByte, 1, MSG_NOSIGNAL);
                static_cast<void>(wrote);  // a keeper gone meanwhile is reaped next
                asked = true;
            }
            sigsuspend(&waiting);
        }
        runKeeper = 0;
        int error = 0;
        if (read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error)) {
            end.Why = CannotStart(command, error);
        }
    } else {
        end.Why = CannotStart(command, forkError);
    }
    close(control[1]);
    close(report[0]);

    // A Ctrl-C still held goes to the handler of the run, not to dosfm's.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGCHLD, &oldChild, nullptr);
    DosTakeConsoleBack();
    return end;
}
