#include "platform/host/host_rename.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Every signal waits while the object lives, so a step of two calls is not
// cut off between them by an end that dosfm sees.
class SignalsWait {
public:
    SignalsWait() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsWait() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsWait(const SignalsWait&) = delete;
    SignalsWait& operator=(const SignalsWait&) = delete;

private:
    sigset_t before_;
};

// How a file system or kernel refuses the flag itself.
bool FlagRefused(int error) {
    return error == EINVAL || error == ENOSYS;
}

// How a file system refuses a second link to a file: it has none (FAT
// through FUSE gives EPERM), or the file has as many as it may.
bool LinksRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

bool SameEntry(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// A second link, then the first one removed; an old name that cannot be
// removed takes the new link back.
int RenameByLink(const char* from, const char* to) {
    SignalsWait wait;
    if (link(from, to) != 0) return errno;
    if (unlink(from) == 0) return 0;
    int error = errno;
    unlink(to);
    return error;
}

// The new name taken by an empty file of this process's own, and the file
// renamed over it while it is still that file.
int RenameOverReserved(const char* from, const char* to) {
    SignalsWait wait;
    int fd = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = EEXIST;  // another program put its own file there meanwhile
    if (SameEntry(fd, to)) {
        error = rename(from, to) == 0 ? 0 : errno;
        if (error != 0 && SameEntry(fd, to)) unlink(to);
    }
    close(fd);
    return error;
}

int RenameIfFree(const char* from, const char* to) {
    struct stat st {};
    if (lstat(to, &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

int HostRenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (!FlagRefused(errno)) return errno;
    struct stat st {};
    if (lstat(from, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return RenameIfFree(from, to);
    int error = RenameByLink(from, to);
    if (!LinksRefused(error)) return error;
    return RenameOverReserved(from, to);
}
