// Run directories marked with the process that made them, and their removal
// once that process is gone: what a process killed with SIGKILL leaves (its
// files, and as root a mount whose connection died with it, which answers
// every call with "Transport endpoint is not connected" until it is
// detached). The rules are in fuse_serve.h.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/fuse/fuse_mount.h"
#include "platform/fuse/fuse_serve.h"

namespace {

// The type /proc/self/mountinfo gives this library's mounts (fsname and
// subtype "dosfm"): no other mount is ever detached here.
constexpr std::string_view OwnMountType = "fuse.dosfm";
// Run directories are shallow; a deeper tree is no run directory of ours.
constexpr int MaxDepth = 16;

// The start of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat, after the command name, which may hold blanks and
// parentheses); false when there is no such process or no /proc.
bool ProcessStart(long pid, unsigned long long& start) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[2048];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return false;
    std::string_view rest(text, static_cast<std::size_t>(got));
    std::size_t close = rest.rfind(')');
    if (close == std::string_view::npos) return false;
    rest.remove_prefix(close + 1);
    // The state is the first field after the name, the start the 20th.
    for (int field = 0; field < 20; ++field) {
        std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return false;
        rest.remove_prefix(begin);
        std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 19) {
            std::string number(rest.substr(0, end));
            char* stop = nullptr;
            start = std::strtoull(number.c_str(), &stop, 10);
            return stop != number.c_str() && *stop == '\0';
        }
        rest.remove_prefix(end);
    }
    return false;
}

bool StillRuns(long pid, unsigned long long start) {
    unsigned long long now = 0;
    if (ProcessStart(pid, now)) return start == 0 || now == start;
    // Without /proc only the pid can be asked after.
    if (access("/proc/self/stat", F_OK) != 0) return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    return false;
}

// "<pid>-<start>-" and at least one more character; false for any other name.
bool ParseMark(std::string_view mark, long& pid, unsigned long long& start) {
    std::string text(mark);
    char* end = nullptr;
    errno = 0;
    long p = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '-' || p <= 0 || errno != 0) return false;
    const char* at = end + 1;
    unsigned long long s = std::strtoull(at, &end, 10);
    if (end == at || *end != '-' || end[1] == '\0' || errno != 0) return false;
    pid = p;
    start = s;
    return true;
}

// A mount point as /proc/self/mountinfo writes it: blanks, tabs, line ends
// and backslashes as three octal digits after a backslash.
std::string Unescape(std::string_view text) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) && octal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// This library's mount points at dir or below it, the deepest first.
std::vector<std::string> OwnMountsIn(const std::string& dir) {
    std::vector<std::string> found;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string_view> fields;
        std::string_view rest(line);
        while (!rest.empty()) {
            std::size_t end = std::min(rest.find(' '), rest.size());
            fields.push_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end() || dash[1] != OwnMountType) continue;
        std::string point = Unescape(fields[4]);
        if (point == dir || point.rfind(dir + "/", 0) == 0) found.push_back(point);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return found;
}

// Removes what the directory holds on its own file system; true when it is
// empty after.
bool EmptyDirectory(int dirFd, dev_t device, int depth) {
    int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    bool emptied = true;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            emptied = unlinkat(dirFd, name.c_str(), 0) == 0 && emptied;
            continue;
        }
        // A file system mounted below is never entered.
        if (st.st_dev != device || depth >= MaxDepth) {
            emptied = false;
            continue;
        }
        int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened;
        bool same = sub >= 0 && fstat(sub, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
        bool subEmptied = same && EmptyDirectory(sub, device, depth + 1);
        if (sub >= 0) close(sub);
        emptied = subEmptied && unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
    }
    return emptied;
}

void RemoveLeftover(int baseFd, const std::string& path, const std::string& name, const struct stat& st) {
    for (const std::string& point : OwnMountsIn(path)) FuseUnmountLazily(point.c_str());
    int fd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat opened;
    bool same = fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    bool emptied = same && EmptyDirectory(fd, st.st_dev, 1);
    close(fd);
    if (emptied) unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

std::string FuseMakeRunDirectory(const std::string& base, std::string_view prefix, std::string& why) {
    long pid = static_cast<long>(getpid());
    unsigned long long start = 0;
    ProcessStart(pid, start);
    std::string path = base + "/" + std::string(prefix) + "-" + std::to_string(pid) + "-" + std::to_string(start) + "-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
        why = "the run's directory cannot be made: " + std::string(std::strerror(errno));
        return "";
    }
    return path;
}

void FuseRemoveLeftovers(const std::string& base, std::string_view prefix) {
    char real[PATH_MAX];
    if (realpath(base.c_str(), real) == nullptr) return;
    std::string root = real;
    int baseFd = open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) return;
    int listFd = dup(baseFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) close(listFd);
        close(baseFd);
        return;
    }
    std::string lead = std::string(prefix) + "-";
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        long pid = 0;
        unsigned long long start = 0;
        if (name.rfind(lead, 0) == 0 && ParseMark(name.substr(lead.size()), pid, start) && !StillRuns(pid, start)) {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    FuseFindHelper();
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(baseFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid()) {
            continue;
        }
        std::string path = root;
        path += '/';
        path += name;
        RemoveLeftover(baseFd, path, name, st);
    }
    close(baseFd);
}
