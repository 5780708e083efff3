// The temporary file beside an archive, and the sweep of those whose writer
// is gone.

#include "platform/zip/zip_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTempMark = ".dosfm-";
constexpr std::size_t kRandomChars = 6;  // mkstemp's XXXXXX

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name in the directory that the temporary names start with.
std::string NamePrefix(const std::string& archivePath) {
    std::string base = BaseOf(archivePath);
    std::size_t room = NAME_MAX - 1 - std::strlen(kTempMark) - kRandomChars;
    if (base.size() > room) base.resize(room);
    return "." + base + kTempMark;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string ZipTempPrefix(const std::string& archivePath) {
    std::string dir = DirectoryOf(archivePath);
    return (dir == "/" ? "" : dir) + "/" + NamePrefix(archivePath);
}

bool ZipTempCreate(const std::string& archivePath, ZipTemp& temp) {
    std::string pattern = ZipTempPrefix(archivePath) + std::string(kRandomChars, 'X');
    // A sweep may take a new file before its writer locks it; a few tries
    // then make another name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = pattern;
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            temp.Fd = fd;
            temp.Path = name;
            return true;
        }
        close(fd);
    }
    errno = EAGAIN;
    return false;
}

void ZipTempDiscard(ZipTemp& temp) {
    if (!temp.Path.empty()) unlink(temp.Path.c_str());
    if (temp.Fd >= 0) close(temp.Fd);
    temp = ZipTemp();
}

int ZipTempSweep(const std::string& archivePath) {
    std::string dirPath = DirectoryOf(archivePath);
    std::string prefix = NamePrefix(archivePath);
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    uid_t me = geteuid();
    while (const struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + kRandomChars || name.compare(0, prefix.size(), prefix) != 0) continue;
        int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && (me == 0 || held.st_uid == me) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd(dir), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named) &&
            unlinkat(dirfd(dir), name.c_str(), 0) == 0) {
            ++removed;
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}
