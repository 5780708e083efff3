// A 256 MiB copy by FileOpCopy, watched as the copy command watches it (the
// clock after every step, the keyboard every 20 ms, the progress drawn ten
// times a second after half a second), beside cp of the same file and dd
// with 32 KiB blocks, the copy through the buffer; and the copy of a sparse
// 2 GiB file that holds 64 MiB of data in 64 pieces, beside cp, in time and
// in the disk blocks the target takes. All in the same run and on the same
// file system.
//
//   copy_bench [MiB] [directory]     (default 256 MiB in $TMPDIR, else /tmp)
//
// The sources are written once and read once before timing, so every copy
// starts from the page cache; each copy is made five times, rounds
// interleaved, and the fastest of each is shown. The target is removed
// between copies. Ratios are FileOpCopy's figure over cp's; the goal is at
// most cp's.

#include <stdlib.h>
#include <sys/stat.h>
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

// A file of that size with the pieces of data spread evenly over it and
// holes between them.
void WriteSparse(const std::string& path, std::int64_t size, int pieces, std::size_t pieceBytes) {
    std::vector<char> block(pieceBytes);
    unsigned x = 54321;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < pieces; ++i) {
        for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        out.seekp(static_cast<std::streamoff>(size / pieces * i + 4096));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    out.close();
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

// The disk the file takes, in KiB.
double DiskKiB(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_blocks) / 2 : -1;
}

void Remove(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// One copy by FileOpCopy as the command makes it, or unwatched; its time,
// or -1 when it failed or the target is not of the source's size.
double TimeCopy(const char* from, const std::string& target, std::int64_t size, bool watched) {
    auto start = std::chrono::steady_clock::now();
    CopyProgressStart();
    FileOpResult result = FileOpCopy(CsMake<79>(from), CsMake<79>("D:\\TARGET.BIN"), watched ? CopyProgressGoing : nullptr);
    CopyProgressEnd();
    double t = SecondsSince(start);
    std::error_code error;
    if (result != 0 || std::filesystem::file_size(target, error) != static_cast<std::uintmax_t>(size)) {
        std::fprintf(stderr, "FileOpCopy failed with code %d\n", result);
        return -1;
    }
    return t;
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
    constexpr std::int64_t SparseSize = std::int64_t{2} << 30;
    constexpr int Pieces = 64;
    constexpr std::size_t PieceBytes = 1 << 20;
    std::string source = dir + "/source.bin";
    std::string sparse = dir + "/sparse.bin";
    std::string target = dir + "/target.bin";
    WriteSource(source, mib);
    WriteSparse(sparse, SparseSize, Pieces, PieceBytes);
    DosInitFrom({{'D', dir}}, dir);
    TimeProgram({"dd", "if=" + source, "of=/dev/null", "bs=1M", "status=none"});  // into the page cache
    TimeProgram({"dd", "if=" + sparse, "of=/dev/null", "bs=1M", "status=none"});
    const std::int64_t size = static_cast<std::int64_t>(mib) << 20;

    // Each round: the same copy unwatched, the copy as the command makes it,
    // cp, dd; then the sparse file by FileOpCopy and by cp, in turns. The first copy
    // of a round is the slowest, whichever it is (the file system is still
    // busy with the target removed before it), so it is the unwatched one,
    // which is no goal's figure; every other copy follows a copy and a
    // removal.
    enum { Watched, Unwatched, Cp, Dd, Sparse, SparseCp, Figures };
    double best[Figures];
    std::fill(std::begin(best), std::end(best), 1e9);
    double sparseKiB = 0;
    double sparseCpKiB = 0;
    bool failed = false;
    auto keep = [&](int figure, double t) {
        if (t < 0) failed = true;
        best[figure] = std::min(best[figure], t);
        Remove(target);
    };
    for (int round = 0; round < Rounds && !failed; ++round) {
        keep(Unwatched, TimeCopy("D:\\SOURCE.BIN", target, size, false));
        keep(Watched, TimeCopy("D:\\SOURCE.BIN", target, size, true));
        keep(Cp, TimeProgram({"cp", source, target}));
        keep(Dd, TimeProgram({"dd", "if=" + source, "of=" + target, "bs=32768", "status=none"}));
        // The sparse pair goes in turns, so that neither is always the one
        // right after the large copies and their removal.
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0) {
                double t = TimeCopy("D:\\SPARSE.BIN", target, SparseSize, true);
                sparseKiB = DiskKiB(target);
                keep(Sparse, t);
            } else {
                double t = TimeProgram({"cp", sparse, target});
                sparseCpKiB = DiskKiB(target);
                keep(SparseCp, t);
            }
        }
    }
    std::filesystem::remove_all(dir);
    if (failed) {
        std::fprintf(stderr, "a copy failed\n");
        return 1;
    }

    double ratio = best[Watched] / best[Cp];
    double sparseRatio = best[Sparse] / best[SparseCp];
    double diskRatio = sparseKiB / sparseCpKiB;
    std::printf("copy of a %zu MiB file, fastest of %d:\n", mib, Rounds);
    std::printf("  FileOpCopy (in the kernel) : %8.3f s\n", best[Watched]);
    std::printf("  the same copy unwatched    : %8.3f s   ratio watched / unwatched : %5.2f\n", best[Unwatched],
                best[Watched] / best[Unwatched]);
    std::printf("  cp                         : %8.3f s   ratio FileOpCopy / cp : %5.2f   (goal: at most %.2f)\n",
                best[Cp], ratio, Goal);
    std::printf("  dd bs=32768                : %8.3f s   ratio FileOpCopy / dd : %5.2f\n", best[Dd],
                best[Watched] / best[Dd]);
    std::printf("copy of a sparse 2 GiB file, %d MiB of data in %d pieces, fastest of %d:\n",
                static_cast<int>(Pieces * PieceBytes >> 20), Pieces, Rounds);
    std::printf("  FileOpCopy                 : %8.3f s, %.0f KiB of disk\n", best[Sparse], sparseKiB);
    std::printf("  cp                         : %8.3f s, %.0f KiB of disk   ratios %5.2f, %5.2f\n", best[SparseCp],
                sparseCpKiB, sparseRatio, diskRatio);
    BenchRow("copy of a " + std::to_string(mib) + " MiB file", BenchFigure(best[Watched], "s", 3),
             "cp " + BenchFigure(best[Cp], "s", 3), ratio, "<= 1.0", BenchMet(ratio <= Goal));
    BenchRow("copy of a sparse 2 GiB file, 64 MiB of data", BenchFigure(best[Sparse], "s", 3),
             "cp " + BenchFigure(best[SparseCp], "s", 3), sparseRatio, "<= 1.0", BenchMet(sparseRatio <= Goal));
    BenchRow("disk taken by that copy", BenchFigure(sparseKiB / 1024, "MiB", 1),
             "cp's target " + BenchFigure(sparseCpKiB / 1024, "MiB", 1), diskRatio, "<= 1.0",
             BenchMet(diskRatio <= 1.0));
    return 0;
}
