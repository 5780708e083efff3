#include "platform/host/host_created.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/host/host_leftovers.h"
#include "platform/host/host_rename.h"
#include "platform/process/terminate.h"

namespace {

// The created file's descriptor, the host path it is to have, and the host
// path of its hidden name (empty for an unnamed file).
int createdFd = -1;
char namePath[PATH_MAX];
char hiddenPath[PATH_MAX];
// Set only once the paths and the descriptor are in place, cleared before
// either changes: a signal handler reads them only while this is set.
volatile std::sig_atomic_t remembered = 0;
bool unnamedTried = true;

void RemoveAtEnd() {
    HostRemoveCreated();
}

// How O_TMPFILE is refused where the file system or the kernel has no
// unnamed files (an old kernel takes the flag for O_DIRECTORY alone).
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

void Remember(int fd, const std::string& hostPath, const char* hidden) {
    std::memcpy(namePath, hostPath.c_str(), hostPath.size() + 1);
    std::strcpy(hiddenPath, hidden);
    createdFd = fd;
    std::atomic_signal_fence(std::memory_order_release);
    remembered = 1;
}

// Under a hidden name of this process's own, made exclusively; signals wait
// until it is remembered, so an end in between cannot leave it behind.
int CreateHidden(const std::string& hostDir, const std::string& hostPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char hidden[PATH_MAX];
        if (!HostHiddenPartPath(hidden, sizeof hidden, hostDir.c_str(), static_cast<long>(getpid()), attempt)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before);
        int fd = open(hidden, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        int openError = errno;
        if (fd >= 0) {
            HostHoldHidden(fd);
            Remember(fd, hostPath, hidden);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = openError;
        if (fd >= 0 || openError != EEXIST) return fd;
    }
    return -1;
}

// Removes the hidden name if it still names the open file: another program
// may have moved the file away and put one of its own there meanwhile.
void RemoveHidden() {
    struct stat opened {};
    struct stat named {};
    if (fstat(createdFd, &opened) == 0 && lstat(hiddenPath, &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        unlink(hiddenPath);
    }
}

// An unnamed file is linked through /proc (AT_EMPTY_PATH would need a
// capability that a user does not have).
int LinkUnnamed(int fd) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, namePath, AT_SYMLINK_FOLLOW);
}

// Without /proc an unnamed file could not be given its name.
bool CanLinkUnnamed() {
    static const bool procThere = access("/proc/self/fd", X_OK) == 0;
    return procThere;
}

int RenameHidden() {
    errno = HostRenameNoReplace(hiddenPath, namePath);
    return errno == 0 ? 0 : -1;
}

}  // namespace

int HostCreateRemembered(const std::string& hostDir, const std::string& hostPath) {
    static bool hookAdded = false;
    if (!hookAdded) {
        SysAddSignalSafeExitHook(RemoveAtEnd);
        hookAdded = true;
    }
    // A path too long for the buffer cannot be named; the host refuses such a path anyway.
    if (hostPath.size() >= sizeof namePath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    struct stat st;
    if (lstat(hostPath.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    if (unnamedTried && CanLinkUnnamed()) {
        int fd = open(hostDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            Remember(fd, hostPath, "");
            return fd;
        }
        if (!NoUnnamedFiles(errno)) return -1;
    }
    return CreateHidden(hostDir, hostPath);
}

int HostNameCreated(int fd) {
    if (remembered == 0 || createdFd != fd) return 0;
    bool hidden = hiddenPath[0] != '\0';
    int result = hidden ? RenameHidden() : LinkUnnamed(fd);
    int error = errno;
    if (result != 0 && hidden) RemoveHidden();
    remembered = 0;
    return result == 0 ? 0 : error;
}

void HostRemoveCreated() {
    if (remembered == 0) return;
    remembered = 0;
    std::atomic_signal_fence(std::memory_order_acquire);
    int saved = errno;
    if (hiddenPath[0] != '\0') RemoveHidden();
    errno = saved;
}

void HostRemoveCreatedOf(int fd) {
    if (remembered != 0 && createdFd == fd) HostRemoveCreated();
}

void HostTryUnnamedFiles(bool tried) {
    unnamedTried = tried;
}
