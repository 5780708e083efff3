// A 256 MiB copy by FileOpCopy, watched as the copy command watches it (the
// clock after every block, the keyboard every 20 ms, the progress drawn ten
// times a second after half a second), beside dd with 32 KiB blocks and cp of
// the same file, in the same run and on the same file system.
//
//   copy_bench [MiB] [directory]     (default 256 MiB in $TMPDIR, else /tmp)
//
// The source is written once and read once before timing, so every copy
// starts from the page cache; each copy is made five times, rounds
// interleaved, and the fastest of each is shown. The target is removed
// between copies. Ratios are FileOpCopy's time over the reference's; the goal
// is at most dd's time: watching the copy costs it nothing measurable.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_table.h"
#include "commands/commands.h"
#include "commands/copy_progress.h"
#include "platform/dos/dos.h"

namespace {

constexpr int Rounds = 5;
constexpr double Goal = 1.0;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program to its end; its time in seconds, or -1 when it failed.
double TimeProgram(const std::vector<std::string>& argv) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return SecondsSince(start);
}

void WriteSource(const std::string& path, std::size_t mib) {
    std::vector<char> block(1 << 20);
    unsigned x = 12345;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t m = 0; m < mib; ++m) {
        for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

void Remove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    if (mib == 0) mib = 256;
    if (argc > 2) setenv("TMPDIR", argv[2], 1);
    std::string dir = BenchTempDir("copy-bench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string source = dir + "/source.bin";
    std::string target = dir + "/target.bin";
    WriteSource(source, mib);
    DosInitFrom({{'D', dir}}, dir);
    TimeProgram({"dd", "if=" + source, "of=/dev/null", "bs=1M", "status=none"});  // into the page cache

    // Each round: the same copy unwatched, the copy as the command makes it,
    // dd, cp. The first copy of a round is the slowest, whichever it is (the
    // file system is still busy with the target removed before it), so it is
    // the unwatched one, which is no goal's figure; the watched copy and dd
    // each follow a copy and a removal.
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    for (int round = 0; round < Rounds; ++round) {
        for (bool watched : {false, true}) {
            auto start = std::chrono::steady_clock::now();
            CopyProgressStart();
            FileOpResult result = FileOpCopy(CsMake<79>("D:\\SOURCE.BIN"), CsMake<79>("D:\\TARGET.BIN"),
                                             watched ? CopyProgressGoing : nullptr);
            CopyProgressEnd();
            double t = SecondsSince(start);
            if (result != 0 || std::filesystem::file_size(target) != mib << 20) {
                std::fprintf(stderr, "FileOpCopy failed with code %d\n", result);
                return 1;
            }
            double& fastest = best[watched ? 0 : 3];
            fastest = std::min(fastest, t);
            Remove(target);
        }
        double dd = TimeProgram({"dd", "if=" + source, "of=" + target, "bs=32768", "status=none"});
        Remove(target);
        double cp = TimeProgram({"cp", source, target});
        Remove(target);
        if (dd < 0 || cp < 0) {
            std::fprintf(stderr, "dd or cp failed\n");
            return 1;
        }
        best[1] = std::min(best[1], dd);
        best[2] = std::min(best[2], cp);
    }
    std::filesystem::remove_all(dir);

    double ratio = best[0] / best[1];
    std::printf("copy of a %zu MiB file, fastest of %d:\n", mib, Rounds);
    std::printf("  FileOpCopy (32 KiB buffer) : %8.3f s\n", best[0]);
    std::printf("  the same copy unwatched    : %8.3f s   ratio watched / unwatched : %5.2f\n", best[3],
                best[0] / best[3]);
    std::printf("  dd bs=32768                : %8.3f s   ratio FileOpCopy / dd : %5.2f   (goal: at most %.2f)\n",
                best[1], ratio, Goal);
    std::printf("  cp                         : %8.3f s   ratio FileOpCopy / cp : %5.2f\n", best[2], best[0] / best[2]);
    BenchRow("copy of a " + std::to_string(mib) + " MiB file", BenchFigure(best[0], "s", 3),
             "dd bs=32768 " + BenchFigure(best[1], "s", 3), ratio, "<= 1.0", BenchMet(ratio <= Goal));
    return 0;
}
