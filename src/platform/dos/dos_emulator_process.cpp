// The emulator as a process: its command, its start with dosfm's environment
// (SDL's dummy drivers without a display), and the wait for its end, which
// Ctrl-C cuts short.

#include "platform/dos/dos_emulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos_exec.h"

namespace {

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

bool Reaped(pid_t child, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child || (got < 0 && errno == ECHILD)) return true;
        struct timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    return false;
}

// Until the emulator ends; true when Ctrl-C ended it: asked first, as
// closing its window would; killed when it does not go within two seconds.
bool WaitForEmulator(pid_t child) {
    struct sigaction onInt = {};
    onInt.sa_handler = OnInterrupt;
    sigemptyset(&onInt.sa_mask);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt;
    struct sigaction oldQuit;
    interrupted = 0;
    sigaction(SIGINT, &onInt, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) break;
        if (interrupted != 0) {
            kill(child, SIGTERM);
            if (!Reaped(child, 2000)) {
                kill(child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
            }
            break;
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return interrupted != 0;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartEmulator(const char* command, char* const* argv, char* const* envp, pid_t dosfm) {
    DosChildStart(SIGTERM, dosfm);
    // The emulator's own messages never reach dosfm's screen.
    int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvpe(command, argv, envp);
    _exit(127);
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

}  // namespace

bool EmulatorHasDisplay() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::string EmulatorCommand() {
    const char* named = getenv("DOSFM_DOSBOX");
    return named != nullptr && *named != '\0' ? named : "dosbox";
}

bool EmulatorOnPath(const std::string& command) {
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

bool EmulatorStartAndWait(const std::string& command, const std::string& conf, bool headless) {
    // Made before the fork: the child allocates nothing.
    std::string program = command;
    std::string confPath = conf;
    std::vector<std::string> env = EmulatorEnvironment(headless);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ConsoleBackend* console = ConBackend();
    console->HandToChild();
    pid_t dosfm = getpid();
    pid_t child = fork();
    if (child == 0) {
        // Only pointers into what the parent made: nothing is allocated.
        char* argv[] = {program.data(), const_cast<char*>("-conf"), confPath.data(), const_cast<char*>("-exit"),
                        nullptr};
        StartEmulator(program.c_str(), argv, envp.data(), dosfm);
    }
    bool wasInterrupted = child > 0 && WaitForEmulator(child);
    console->TakeBackFromChild();
    return wasInterrupted;
}
