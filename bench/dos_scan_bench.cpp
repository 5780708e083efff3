// Listing a directory of 100,000 host entries through SysFindFirst and
// SysFindNext with *.*, beside `ls -f` of the same directory in the same run.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

extern char** environ;

namespace {

constexpr int EntryCount = 100000;
constexpr int Runs = 5;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Half of the names are valid 8.3 names, half need aliases that share stems,
// the case that makes alias numbering expensive when done naively.
void MakeEntries(const std::string& dir) {
    for (int i = 0; i < EntryCount; ++i) {
        char name[64];
        if (i % 2 == 0) {
            std::snprintf(name, sizeof name, "f%06d.txt", i);
        } else {
            std::snprintf(name, sizeof name, "Report for customer %06d.document", i);
        }
        int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
}

// Seconds for ls with the flags on the directory, its output thrown away.
double TimeLs(const std::string& dir, const char* flags) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char ls[] = "ls";
    std::string flag = flags;
    std::string path = dir;
    char* argv[] = {ls, flag.data(), path.data(), nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = Seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    return elapsed;
}

// Seconds to list the first limit entries (all of them for a limit of 0).
double TimeSearch(int limit, int& found) {
    Clock::time_point start = Clock::now();
    SysSearchRec rec;
    found = 0;
    for (SysFindFirst("D:\\BIG\\*.*", 0x30, rec); SysLastError == 0; SysFindNext(rec)) {
        if (++found == limit) break;
    }
    return Seconds(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char pattern[] = "/tmp/dosfm-scan-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    std::string root = pattern;
    std::string big = root + "/big";
    mkdir(big.c_str(), 0755);
    std::printf("making %d entries in %s ...\n", EntryCount, big.c_str());
    MakeEntries(big);
    DosInitFrom({{'D', root}}, root);

    std::vector<double> ls, lsLong, all, first200;
    int foundAll = 0;
    int foundFirst = 0;
    TimeLs(big, "-fl");  // warm the directory and inode caches for every run
    for (int run = 0; run < Runs; ++run) {
        ls.push_back(TimeLs(big, "-f"));
        lsLong.push_back(TimeLs(big, "-fl"));
        all.push_back(TimeSearch(0, foundAll));
        first200.push_back(TimeSearch(200, foundFirst));
    }
    double lsTime = Median(ls);
    double lsLongTime = Median(lsLong);
    double allTime = Median(all);
    double firstTime = Median(first200);
    std::printf("ls -f                      : %8.2f ms\n", lsTime * 1000);
    std::printf("ls -fl (stats every entry) : %8.2f ms  (%.2f x ls -f)\n", lsLongTime * 1000, lsLongTime / lsTime);
    std::printf("SysFindFirst/Next, all %d : %8.2f ms  (%.2f x ls -f, %.2f x ls -fl)\n", foundAll,
                allTime * 1000, allTime / lsTime, allTime / lsLongTime);
    std::printf("SysFindFirst/Next, first %d : %8.2f ms  (%.2f x ls -f)\n", foundFirst, firstTime * 1000,
                firstTime / lsTime);
    if (chdir("/") != 0) return 1;
    std::filesystem::remove_all(root);
    return 0;
}
