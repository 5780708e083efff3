#include "platform/host/host_leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr char Lead[] = ".dosfm-";
constexpr char Tail[] = ".part";

// Reads the decimal number at text, at most a long's worth of digits; the
// text after it is left in text. False when there is none.
bool NumberAt(const char*& text, long& value) {
    value = 0;
    const char* start = text;
    while (*text >= '0' && *text <= '9') {
        if (value > (LONG_MAX - 9) / 10) return false;
        value = value * 10 + (*text++ - '0');
    }
    return text != start;
}

// The writer's PID when the name is that of a hidden file.
bool HiddenPartPid(const char* name, long& pid) {
    if (std::strncmp(name, Lead, sizeof Lead - 1) != 0) return false;
    const char* at = name + sizeof Lead - 1;
    long attempt = 0;
    if (!NumberAt(at, pid) || *at++ != '-' || !NumberAt(at, attempt)) return false;
    return std::strcmp(at, Tail) == 0 && pid > 0;
}

bool NoProcessUnder(long pid) {
    if (pid == getpid() || pid > INT_MAX) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A lock that cannot be tried (a file system without locks) leaves the PID
// to decide.
bool Unheld(int fd) {
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

void RemoveIfAbandoned(int dirFd, const char* name) {
    struct stat named {};
    if (fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
    int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && Unheld(fd)) {
        unlinkat(dirFd, name, 0);
    }
    close(fd);
}

}  // namespace

bool HostHiddenPartPath(char* out, std::size_t size, const char* hostDir, long pid, int attempt) {
    int len = std::snprintf(out, size, "%s/%s%ld-%d%s", hostDir, Lead, pid, attempt, Tail);
    return len >= 0 && static_cast<std::size_t>(len) < size;
}

void HostHoldHidden(int fd) {
    flock(fd, LOCK_EX | LOCK_NB);
}

void HostRemoveAbandoned(int dirFd, const HostDirectory& dir) {
    for (std::size_t at = 0; at < dir.Records.Size();) {
        HostEntry e(dir, at);
        long pid = 0;
        if (HostMayBeHiddenPart(e.HostText()) && HiddenPartPid(e.HostText(), pid) && NoProcessUnder(pid)) {
            RemoveIfAbandoned(dirFd, e.HostText());
        }
        at += e.RecordBytes();
    }
}
