// ZIP archives as drives, beside Info-ZIP's zip and unzip in the same run.
//
//   zip_archive_bench [rounds]     (default 5)
//
// - The answer to the listing of a 10,000-entry directory of an archive:
//   dosfm in a pseudo-terminal, the clock from the answer to the first entry
//   shown highlighted, beside `unzip -l` of the same archive.
// - The private memory (Private_Dirty of smaps_rollup) after that listing,
//   beside the same listing of a host directory of the same files.
// - A 64 MiB deflated text file copied out of an archive by the copy
//   command's operation, beside `unzip -p` of it into a file.
// - A 64 MiB text file copied into an archive by the copy command's
//   operation (which ends with the new archive synced and renamed into
//   place), beside `zip` adding the same file to a copy of the same archive.
// Each figure is the fastest (times) or the median (memory) of the rounds.
// Needs zip and unzip.

#include <fcntl.h>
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

#include "bench/bench_table.h"
#include "commands/commands.h"
#include "e2e/support/process_probe.h"
#include "e2e/support/pty_session.h"
#include "e2e/support/user_steps.h"
#include "platform/dos/dos.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command line, its output thrown away; its time in seconds, or
// -1 when it failed.
double TimeShell(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return SecondsSince(start);
}

bool Shows(PtySession& pty, const std::string& first) {
    std::string start;
    for (int x = 1; x <= 80 && start.size() < first.size(); ++x) start += pty.Cell(x, 1).Glyph;
    return start == first && Highlighted(pty.Cell(1, 1));
}

struct Listed {
    double AnswerMs = -1;
    double PrivateKiB = -1;
};

// dosfm with the drive D: given, the answer typed as soon as it is asked.
Listed ListOnce(const std::string& driveD, const std::string& answer, const std::string& first) {
    Listed listed;
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_D", driveD}};
    PtySession pty(options);
    if (!pty.WaitForText("Please enter directory or path:", 30000)) return listed;
    auto start = std::chrono::steady_clock::now();
    pty.Send(answer + "\r");
    if (!pty.WaitFor([&](PtySession& s) { return Shows(s, first); }, 60000)) {
        std::fprintf(stderr, "%s\n", pty.Describe().c_str());
        return listed;
    }
    listed.AnswerMs = SecondsSince(start) * 1000;
    pty.WaitStable(200, 5000);
    listed.PrivateKiB = ProcessKiB(pty.Pid(), "smaps_rollup", "Private_Dirty:");
    pty.Send(PtyKeys::Esc);
    pty.WaitExit(5000);
    return listed;
}

// Text that deflates as text does, about 3 to 1: words of random letters.
void WriteText(const std::string& path, std::size_t bytes) {
    std::vector<char> block(1 << 20);
    unsigned x = 12345;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < bytes; done += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            x = x * 1103515245 + 12345;
            unsigned pick = (x >> 16) % 32;
            block[i] = i % 64 == 63 ? '\n' : pick < 26 ? static_cast<char>('a' + pick) : ' ';
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
    }
}

void MakeFiles(const std::string& dir, int count) {
    std::filesystem::create_directories(dir);
    for (int k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/F%07d.TXT", k);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
}

double Min(const std::vector<double>& values) {
    double best = 1e18;
    for (double v : values) best = std::min(best, v);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds <= 0) rounds = 5;
    if (TimeShell("command -v zip && command -v unzip") < 0) {
        std::fprintf(stderr, "zip_archive_bench needs zip and unzip\n");
        return 1;
    }
    std::string dir = BenchTempDir("zip");
    if (dir.empty()) return 1;

    // An archive of one directory of 10,000 files.
    std::string tree = dir + "/tree";
    std::string files = tree + "/BIG";
    MakeFiles(files, 10000);
    std::string many = dir + "/many.zip";
    if (TimeShell("cd '" + tree + "' && zip -q -X -r '" + many + "' BIG") < 0) {
        std::fprintf(stderr, "the archive could not be made\n");
        return 1;
    }
    std::vector<double> answer, unzipL, zipKiB, hostKiB;
    for (int r = 0; r < rounds; ++r) {
        Listed listed = ListOnce(many, "D:\\BIG\\*.TXT", "F0000000.TXT");
        if (listed.AnswerMs < 0) return 1;
        answer.push_back(listed.AnswerMs);
        zipKiB.push_back(listed.PrivateKiB);
        unzipL.push_back(TimeShell("unzip -l '" + many + "'") * 1000);
        hostKiB.push_back(ListOnce(tree, "D:\\BIG\\*.TXT", "F0000000.TXT").PrivateKiB);
    }

    // 64 MiB of text out of an archive and into a copy of one, FileOpCopy
    // beside unzip -p and zip.
    std::string text = dir + "/host/text.txt";
    std::filesystem::create_directories(dir + "/host");
    WriteText(text, 64u << 20);
    std::string archive = dir + "/game.zip";
    if (TimeShell("cd '" + dir + "/host' && zip -q -X '" + archive + "' text.txt") < 0) {
        std::fprintf(stderr, "the archive of the text could not be made\n");
        return 1;
    }
    std::string base = dir + "/base.zip";
    if (TimeShell("cd '" + tree + "' && zip -q -X '" + base + "' BIG/F0000000.TXT") < 0) return 1;
    std::string into = dir + "/into.zip";
    std::string zipInto = dir + "/zipinto.zip";
    std::vector<double> out, unzipP, in, zipIn;
    for (int r = 0; r < rounds; ++r) {
        std::filesystem::copy_file(base, into, std::filesystem::copy_options::overwrite_existing);
        DosInitFrom({{'C', dir + "/host"}, {'D', archive}, {'E', into}}, dir + "/host");
        auto start = std::chrono::steady_clock::now();
        FileOpResult result = FileOpCopy(CsMake<79>("D:\\TEXT.TXT"), CsMake<79>("C:\\OUT.TXT"), nullptr);
        out.push_back(SecondsSince(start));
        start = std::chrono::steady_clock::now();
        result |= FileOpCopy(CsMake<79>("C:\\TEXT.TXT"), CsMake<79>("E:\\TEXT.TXT"), nullptr);
        in.push_back(SecondsSince(start));
        DosInitFrom({{'C', dir}}, dir);  // lets the archives go
        if (result != 0 || std::filesystem::file_size(dir + "/host/out.txt") != 64u << 20) {
            std::fprintf(stderr, "FileOpCopy failed\n");
            return 1;
        }
        std::filesystem::remove(dir + "/host/out.txt");
        unzipP.push_back(TimeShell("unzip -p '" + archive + "' text.txt > '" + dir + "/host/out.txt'"));
        std::filesystem::remove(dir + "/host/out.txt");
        std::filesystem::copy_file(base, zipInto, std::filesystem::copy_options::overwrite_existing);
        zipIn.push_back(TimeShell("cd '" + dir + "/host' && zip -q -X '" + zipInto + "' text.txt"));
        if (Min(unzipP) < 0 || Min(zipIn) < 0) {
            std::fprintf(stderr, "unzip or zip failed\n");
            return 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    double listMs = Min(answer);
    double unzipMs = Min(unzipL);
    BenchRow("answer to listing, 10,000 entries of a ZIP archive", BenchFigure(listMs, "ms"),
             "unzip -l " + BenchFigure(unzipMs, "ms"), listMs / unzipMs, "<= 1.0", BenchMet(listMs <= unzipMs));
    double zipMem = BenchMedian(zipKiB);
    double hostMem = BenchMedian(hostKiB);
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= +2 MiB (%+.0f KiB)", zipMem - hostMem);
    BenchRow("private memory after listing 10,000 entries of a ZIP archive", BenchFigure(zipMem, "KiB", 0),
             "host directory " + BenchFigure(hostMem, "KiB", 0), zipMem / hostMem, goal,
             BenchMet(zipMem - hostMem <= 2048));
    BenchRow("copy of a 64 MiB deflated file out of a ZIP archive", BenchFigure(Min(out), "s", 3),
             "unzip -p " + BenchFigure(Min(unzipP), "s", 3), Min(out) / Min(unzipP), "<= 1.0",
             BenchMet(Min(out) <= Min(unzipP)));
    BenchRow("copy of a 64 MiB file into a ZIP archive", BenchFigure(Min(in), "s", 3),
             "zip " + BenchFigure(Min(zipIn), "s", 3), Min(in) / Min(zipIn), "<= 1.0", BenchMet(Min(in) <= Min(zipIn)));
    return 0;
}
