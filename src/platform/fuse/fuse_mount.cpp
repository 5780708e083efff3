// Mounting through libfuse with its messages caught, the table of live
// mounts and the unmount that a signal handler may run. The rules are in
// fuse_mount.h.

#include "platform/fuse/fuse_mount.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/fuse/fuse_ops.h"
#include "platform/fuse/fuse_serve.h"
#include "platform/process/terminate.h"

namespace {

// libfuse runs its helper from here first, then by the PATH.
constexpr const char* FusermountHome = "/usr/bin/fusermount3";
constexpr const char* FusermountName = "fusermount3";
constexpr int MaxMounts = 4;
constexpr std::size_t MaxSaid = 512;

// libfuse's last message, from whichever thread said it.
std::mutex logLock;
char lastLog[MaxSaid];

void KeepLog(fuse_log_level, const char* format, va_list args) {
    std::lock_guard<std::mutex> hold(logLock);
    std::vsnprintf(lastLog, sizeof lastLog, format, args);
}

std::string TakeLog() {
    std::lock_guard<std::mutex> hold(logLock);
    std::string said = lastLog;
    lastLog[0] = '\0';
    return said;
}

// Standard error sent to a memory file while libfuse mounts, so that
// fusermount3's refusal is read, not shown; -1 when it cannot be caught.
struct CaughtStderr {
    int Memory = -1;
    int Saved = -1;
};

CaughtStderr CatchStderr() {
    CaughtStderr caught;
    caught.Memory = memfd_create("dosfm-fuse-mount", MFD_CLOEXEC);
    if (caught.Memory < 0) return caught;
    caught.Saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (caught.Saved < 0 || dup2(caught.Memory, 2) < 0) {
        if (caught.Saved >= 0) close(caught.Saved);
        close(caught.Memory);
        return {};
    }
    return caught;
}

std::string ReleaseStderr(const CaughtStderr& caught) {
    if (caught.Memory < 0) return "";
    dup2(caught.Saved, 2);
    close(caught.Saved);
    char text[MaxSaid];
    ssize_t got = pread(caught.Memory, text, sizeof text - 1, 0);
    close(caught.Memory);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

// The first line of what was said, without the trailing line end.
std::string FirstLine(const std::string& said) {
    std::size_t end = said.find('\n');
    std::string line = said.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

struct MountSlot {
    volatile std::sig_atomic_t Used = 0;
    char Path[PATH_MAX] = {};
    char Parent[PATH_MAX] = {};  // the directory the mount point lies in
};

MountSlot slots[MaxMounts];
// The helper's path as found before the first mount; empty for none.
char fusermount[PATH_MAX];

void UnmountAll() {
    for (MountSlot& slot : slots) {
        if (slot.Used == 0) continue;
        slot.Used = 0;
        FuseUnmountLazily(slot.Path);
        rmdir(slot.Path);
        // A run's directory made for the mount goes with it, once empty.
        rmdir(slot.Parent);
    }
}

bool Executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

void FuseUnmountAllAtEnd() {
    UnmountAll();
}

std::string FuseFusermountPath() {
    if (Executable(FusermountHome)) return FusermountHome;
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t at = 0;
    while (!dirs.empty() && at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string full = (end > at ? dirs.substr(at, end - at) : std::string(".")) + "/" + FusermountName;
        if (Executable(full)) return full;
        at = end + 1;
    }
    return "";
}

fuse* FuseMountTree(FuseServed& served, const std::string& mountPoint, std::string& why) {
    fuse_set_log_func(KeepLog);
    TakeLog();
    // No auto_unmount: its helper would stay, a child of this process, until
    // the process ends, one more for each mount.
    std::string options = "fsname=dosfm,subtype=dosfm";
    char name[] = "dosfm";
    char dashO[] = "-o";
    char* argv[] = {name, dashO, options.data(), nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse* f = fuse_new(&args, &FuseTreeOperations(), sizeof(fuse_operations), &served);
    fuse_opt_free_args(&args);
    if (f == nullptr) {
        why = "libfuse refused the mount options: " + FirstLine(TakeLog());
        return nullptr;
    }
    CaughtStderr caught = CatchStderr();
    int result = fuse_mount(f, mountPoint.c_str());
    std::string said = FirstLine(ReleaseStderr(caught));
    std::string logged = FirstLine(TakeLog());
    if (result != 0) {
        why = !said.empty() ? said : !logged.empty() ? logged : "the mount was refused";
        fuse_destroy(f);
        return nullptr;
    }
    // The emulator and the helpers started later must not hold the
    // connection open; the serving loop polls and must never block on it.
    int fd = fuse_session_fd(fuse_get_session(f));
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return f;
}

void FuseFindHelper() {
    static bool found = false;
    if (found) return;
    std::string helper = FuseFusermountPath();
    if (helper.size() < sizeof fusermount) std::memcpy(fusermount, helper.c_str(), helper.size() + 1);
    found = true;
}

int FuseNoteMount(const std::string& mountPoint) {
    static bool hooked = false;
    if (!hooked) {
        FuseFindHelper();
        SysAddSignalSafeExitHook(UnmountAll);
        hooked = true;
    }
    if (mountPoint.size() >= PATH_MAX) return -1;
    for (int i = 0; i < MaxMounts; ++i) {
        if (slots[i].Used != 0) continue;
        std::memcpy(slots[i].Path, mountPoint.c_str(), mountPoint.size() + 1);
        std::size_t slash = mountPoint.rfind('/');
        std::string parent = slash == std::string::npos || slash == 0 ? std::string() : mountPoint.substr(0, slash);
        std::memcpy(slots[i].Parent, parent.c_str(), parent.size() + 1);
        // Used only once the path is in place, for a handler that reads meanwhile.
        std::atomic_signal_fence(std::memory_order_release);
        slots[i].Used = 1;
        return i;
    }
    return -1;
}

void FuseForgetMount(int slot) {
    if (slot >= 0 && slot < MaxMounts) slots[slot].Used = 0;
}

bool FuseUnmountLazily(const char* mountPoint) {
    if (umount2(mountPoint, MNT_DETACH) == 0) return true;
    if (geteuid() == 0 || fusermount[0] == '\0') return false;
    char u[] = "-u";
    char q[] = "-q";
    char z[] = "-z";
    char end[] = "--";
    // Made before vfork: the child only execs.
    // cppcheck-suppress variableScope
    char* argv[] = {fusermount, u, q, z, end, const_cast<char*>(mountPoint), nullptr};
    // cppcheck-suppress variableScope
    char* envp[] = {nullptr};
    pid_t child = vfork();
    if (child < 0) return false;
    if (child == 0) {
        execve(fusermount, argv, envp);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // Reaped already where SIGCHLD is ignored: the status is unknown.
        if (errno != EINTR) return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
