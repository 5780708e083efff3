#include "platform/host/host_created.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/process/terminate.h"

namespace {

char createdPath[PATH_MAX];
int createdFd = -1;
// Set only once the path and the descriptor are in place, cleared before
// either changes: a signal handler reads them only while this is set.
volatile std::sig_atomic_t remembered = 0;

void RemoveAtEnd() {
    DosRemoveCreated();
}

}  // namespace

int DosCreateRemembered(const std::string& hostPath) {
    static bool hookAdded = false;
    if (!hookAdded) {
        SysAddSignalSafeExitHook(RemoveAtEnd);
        hookAdded = true;
    }
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    int openError = errno;
    // A path too long for the buffer is not remembered; the host refuses
    // such a path anyway.
    if (fd >= 0 && hostPath.size() < sizeof createdPath) {
        std::memcpy(createdPath, hostPath.c_str(), hostPath.size() + 1);
        createdFd = fd;
        std::atomic_signal_fence(std::memory_order_release);
        remembered = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = openError;
    return fd;
}

void DosForgetCreated(int fd) {
    if (remembered != 0 && createdFd == fd) remembered = 0;
}

void DosRemoveCreated() {
    if (remembered == 0) return;
    remembered = 0;
    std::atomic_signal_fence(std::memory_order_acquire);
    int saved = errno;
    // Another program may have moved the file away and put one of its own
    // under the name meanwhile: only the file still open here is removed.
    struct stat opened {};
    struct stat named {};
    if (fstat(createdFd, &opened) == 0 && lstat(createdPath, &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
        unlink(createdPath);
    }
    errno = saved;
}

void DosRemoveCreatedOf(int fd) {
    if (remembered != 0 && createdFd == fd) DosRemoveCreated();
}
