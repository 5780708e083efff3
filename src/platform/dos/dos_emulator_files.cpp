// The run's files: a directory of its own under TMPDIR that holds the
// emulator's configuration, the batch file, the links and the caught output.

#include "platform/dos/dos_emulator_files.h"

#include "platform/fuse/fuse_serve.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Caught output kept for the run screen: its end, should a program write more.
constexpr std::size_t MaxOutput = 64 * 1024;
constexpr const char* DirectoryPrefix = "dosfm-run";
// The DOS programs of a run make directories of their own in it; DOS paths
// are at most 66 characters, so no deeper tree can come from them.
constexpr int MaxDepth = 40;

// TMPDIR, unless it holds a byte the emulator's configuration could not take
// in a quoted path; then /tmp.
std::string Base() {
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    if (base.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-") !=
        std::string::npos) {
        base = "/tmp";
    }
    return base;
}

bool DotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void RemoveAt(int at, const char* name, int depth);

void RemoveBelow(int dirFd, const char* name, void* depth) {
    RemoveAt(dirFd, name, *static_cast<int*>(depth) + 1);
}

// Removes name below the directory at. A file or link goes with one unlink;
// a directory is opened without following a link, emptied, then removed.
void RemoveAt(int at, const char* name, int depth) {
    if (unlinkat(at, name, 0) == 0 || errno == ENOENT) return;
    if (errno != EISDIR && errno != EPERM) return;
    if (depth >= MaxDepth) return;
    int dir = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    // Entries removed while the directory is read may make the read skip
    // others: read it again until a pass finds nothing left.
    for (int pass = 0; pass < 4; ++pass) {
        lseek(dir, 0, SEEK_SET);
        if (EmulatorFilesEachName(dir, RemoveBelow, &depth) == 0) break;
    }
    close(dir);
    unlinkat(at, name, AT_REMOVEDIR);
}

}  // namespace

std::string EmulatorFilesBase() {
    return Base();
}

std::string EmulatorFilesMakeDirectory(std::string& why) {
    // Marked with this process, so that the next dosfm removes it should
    // both this one and its keeper be killed.
    std::string made = FuseMakeRunDirectory(Base(), DirectoryPrefix, why);
    if (made.empty()) why = EmulatorFilesWhy(errno);
    return made;
}

void EmulatorFilesRemoveLeftovers() {
    FuseRemoveLeftovers(Base(), DirectoryPrefix);
}

std::string EmulatorFilesWhy(int error) {
    // The place by its variable: its path could take the whole line.
    return "Not run: the run's files cannot be written in " + std::string(Base() == "/tmp" ? "/tmp" : "TMPDIR") +
           ": " + std::strerror(error);
}

bool EmulatorFilesWrite(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;
            int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // A file system that writes back later reports its failure here.
    return close(fd) == 0;
}

std::string EmulatorFilesCaught(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > MaxOutput) text.erase(0, text.size() - MaxOutput);
    return text;
}

void EmulatorFilesRemove(const char* dir) {
    if (dir != nullptr && dir[0] != '\0') RemoveAt(AT_FDCWD, dir, 0);
}

int EmulatorFilesEachName(int dirFd, EmulatorFilesVisit each, void* context) {
    int seen = 0;
    alignas(8) char records[2048];
    for (;;) {
        long got = syscall(SYS_getdents64, dirFd, records, sizeof records);
        if (got <= 0) return seen;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode (8 bytes), offset (8), record
            // length (2), type (1), the name and its NUL.
            unsigned short length = 0;
            std::memcpy(&length, records + at + 16, sizeof length);
            const char* name = records + at + 19;
            at += length;
            if (DotOrDotDot(name)) continue;
            ++seen;
            each(dirFd, name, context);
        }
    }
}
