// The DOS search of large host directories, beside `ls -f` of the same
// directory measured in the same run.
//
//   dos_scan_bench [--quick]     (--quick, or DOSFM_BENCH_QUICK set, leaves out
//                                 the 1,000,000 entries)
//
// The listing's own use of the search is SysFindFirst and 199 SysFindNext,
// then SysFindClose; the full walk goes on to the end. Half of the names are
// valid 8.3 names and half need aliases that share one stem, the case that
// makes alias numbering expensive when done naively. The scaling rows list the
// first 200 of 10,000, 100,000 and 1,000,000 such entries: time per entry
// beside ls -f, and the peak resident memory that the search adds (in a child
// process of its own) per entry, beside that of 10,000 entries. The alias rows
// compare 100,000 names that all shorten to the same six characters with
// 100,000 names of distinct stems. Each time is the median of several runs on
// a warm cache.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_ls.h"
#include "bench/bench_table.h"
#include "e2e/support/process_probe.h"
#include "platform/dos/dos.h"
#include "support/first_entries.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

enum class Names { Mixed, SameStem, DistinctStems };

void MakeEntries(const std::string& dir, int count, Names names) {
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        char name[64];
        if (names == Names::DistinctStems) {
            std::snprintf(name, sizeof name, "%06d for customer.document", i);
        } else if (names == Names::Mixed && i % 2 == 0) {
            std::snprintf(name, sizeof name, "f%07d.txt", i);
        } else {
            std::snprintf(name, sizeof name, "Report for customer %07d.document", i);
        }
        int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
}

// Hands out the first limit entries of the drive's directory (every one for
// 0); returns how many came.
int Search(const std::string& dosDir, int limit) {
    return HandOutFirstEntries("D:\\" + dosDir + "\\*.*", limit);
}

struct Timing {
    double Dosfm;
    double Ls;
};

Timing TimeSearch(const std::string& hostDir, const std::string& dosDir, int limit, int runs) {
    std::vector<double> dosfm, ls;
    BenchLsSeconds(hostDir);
    Search(dosDir, limit);  // warms the caches of every entry's inode too
    for (int run = 0; run < runs; ++run) {
        ls.push_back(BenchLsSeconds(hostDir));
        Clock::time_point start = Clock::now();
        Search(dosDir, limit);
        dosfm.push_back(Seconds(start));
    }
    return Timing{BenchMedian(dosfm), BenchMedian(ls)};
}

// Bytes of resident memory that the listing's search adds at its peak, in a
// new process of this program (--peak) so that nothing before counts, not
// even heap memory that earlier searches left free; -1 when it cannot be
// measured.
double PeakBytes(const std::string& root, const std::string& dosDir) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string self = "/proc/self/exe";
    std::string flag = "--peak";
    std::string rootArg = root;
    std::string dirArg = dosDir;
    char* argv[] = {self.data(), flag.data(), rootArg.data(), dirArg.data(), nullptr};
    pid_t pid = 0;
    bool started = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char text[64] = {};
    ssize_t n = started ? read(fds[0], text, sizeof text - 1) : -1;
    close(fds[0]);
    if (started) waitpid(pid, nullptr, 0);
    return n > 0 ? std::atof(text) : -1;
}

// The --peak process: prints the bytes that the search adds to the resident size.
int MeasurePeak(const std::string& root, const std::string& dosDir) {
    DosInitFrom({{'D', root}}, root);
    double before = ProcessKiB(getpid(), "status", "VmHWM:");
    Search(dosDir, 200);
    double peak = ProcessKiB(getpid(), "status", "VmHWM:");
    std::printf("%.0f\n", (peak - before) * 1024);
    return 0;
}

std::string Ms(double seconds) {
    return BenchFigure(seconds * 1000, "ms");
}

// The number with its thousands marked: 100,000.
std::string Count(int n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return MeasurePeak(argv[2], argv[3]);
    const char* quickSet = getenv("DOSFM_BENCH_QUICK");
    bool quick = (argc > 1 && std::strcmp(argv[1], "--quick") == 0) || (quickSet != nullptr && *quickSet != '\0');
    std::string root = BenchTempDir("scan");
    if (root.empty()) return 1;
    DosInitFrom({{'D', root}}, root);

    // The listing and the full walk of 100,000 mixed names.
    std::printf("making 100,000 entries in %s ...\n", root.c_str());
    std::fflush(stdout);
    MakeEntries(root + "/m100k", 100000, Names::Mixed);
    Timing first = TimeSearch(root + "/m100k", "M100K", 200, 7);
    Timing all = TimeSearch(root + "/m100k", "M100K", 0, 5);
    BenchRow("DOS search, first 200 of 100,000 entries", Ms(first.Dosfm), "ls -f " + Ms(first.Ls),
             first.Dosfm / first.Ls, "<= 1.0", BenchMet(first.Dosfm / first.Ls <= 1.0));
    BenchRow("DOS search, all 100,002 entries", Ms(all.Dosfm), "ls -f " + Ms(all.Ls), all.Dosfm / all.Ls, "<= 3",
             BenchMet(all.Dosfm / all.Ls <= 3));

    // One alias stem for every name against distinct stems.
    std::printf("making 2 x 100,000 entries with one and with distinct alias stems ...\n");
    std::fflush(stdout);
    MakeEntries(root + "/same", 100000, Names::SameStem);
    MakeEntries(root + "/distinct", 100000, Names::DistinctStems);
    Timing sameFirst = TimeSearch(root + "/same", "SAME", 200, 5);
    Timing distinctFirst = TimeSearch(root + "/distinct", "DISTINCT", 200, 5);
    Timing sameAll = TimeSearch(root + "/same", "SAME", 0, 3);
    Timing distinctAll = TimeSearch(root + "/distinct", "DISTINCT", 0, 3);
    BenchRow("first 200 of 100,000 names of one alias stem", Ms(sameFirst.Dosfm),
             "distinct stems " + Ms(distinctFirst.Dosfm), sameFirst.Dosfm / distinctFirst.Dosfm, "<= 3",
             BenchMet(sameFirst.Dosfm / distinctFirst.Dosfm <= 3));
    BenchRow("all of 100,000 names of one alias stem", Ms(sameAll.Dosfm), "distinct stems " + Ms(distinctAll.Dosfm),
             sameAll.Dosfm / distinctAll.Dosfm, "<= 3", BenchMet(sameAll.Dosfm / distinctAll.Dosfm <= 3));
    std::filesystem::remove_all(root + "/same");
    std::filesystem::remove_all(root + "/distinct");

    // Scaling of the listing's search.
    struct Size {
        int Entries;
        const char* Host;  // 100,000 is the directory made above
        const char* Dos;
    };
    std::vector<Size> sizes = {{10000, "m10k", "M10K"}, {100000, "m100k", "M100K"}};
    if (!quick) sizes.push_back({1000000, "m1m", "M1M"});
    double baseBytes = 0;
    for (const Size& size : sizes) {
        int n = size.Entries;
        std::string host = root + "/" + size.Host;
        if (n != 100000) {
            std::printf("making %s entries ...\n", Count(n).c_str());
            std::fflush(stdout);
            MakeEntries(host, n, Names::Mixed);
        }
        Timing t = TimeSearch(host, size.Dos, 200, n > 100000 ? 3 : 7);
        double bytes = PeakBytes(root, size.Dos) / n;
        if (n == sizes.front().Entries) baseBytes = bytes;
        BenchRow("first 200 of " + Count(n) + ": time per entry", BenchFigure(t.Dosfm / n * 1e9, "ns"),
                 "ls -f " + BenchFigure(t.Ls / n * 1e9, "ns"), t.Dosfm / t.Ls, "<= 1.3", BenchMet(t.Dosfm / t.Ls <= 1.3));
        double growth = baseBytes > 0 ? bytes / baseBytes : 0;
        BenchRow("first 200 of " + Count(n) + ": peak memory per entry", BenchFigure(bytes, "B"),
                 Count(sizes.front().Entries) + " entries " + BenchFigure(baseBytes, "B"), growth, "<= 1.5 (linear)",
                 BenchMet(bytes > 0 && growth <= 1.5));
        if (n != 100000) std::filesystem::remove_all(host);
    }
    if (chdir("/") != 0) return 1;
    std::filesystem::remove_all(root);
    return 0;
}
