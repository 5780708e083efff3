// Disk images as drives, beside mtools in the same run.
//
//   disk_image_bench [rounds]     (default 5)
//
// - The answer to the listing of a 3,000-entry directory of a FAT32 image:
//   dosfm in a pseudo-terminal, the clock from the answer to the first entry
//   shown highlighted, beside `mdir` of the same directory.
// - A 64 MiB copy into the image and one out of it, by the copy command's
//   operation, beside `mcopy` of the same file each way. A copy into an image
//   ends with the image synced, since what it wrote must reach the disk in
//   order; mcopy does not sync, so its copy in is followed by a sync of the
//   image.
// - The private memory (Private_Dirty of smaps_rollup) once the root of a
//   2 GiB FAT32 image is listed, beside that of a host directory of the same
//   files: the FAT is read as needed, never whole.
// - The answer to the listing of a 3,000-entry directory of a CD image,
//   beside `iso-info -l` of an image that holds only that directory, and the
//   private memory after that listing beside the same listing of a host
//   directory of the same files (with xorriso and libcdio-utils; left out
//   without them).
// Each figure is the fastest (times) or the median (memory) of the rounds.
// Needs mkfs.fat and mtools.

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
    int status = std::system(("PATH=\"$PATH:/sbin:/usr/sbin\" MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1").c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return SecondsSince(start);
}

bool Shows(PtySession& pty, const std::string& first) {
    std::string start;
    // Cell by cell, a glyph such as the mark « being more than one byte.
    for (int x = 1; x <= 80 && start.size() < first.size(); ++x) start += pty.Cell(x, 1).Glyph;
    return start == first && Highlighted(pty.Cell(1, 1));
}

struct Listed {
    double AnswerMs = -1;
    double PrivateKiB = -1;
};

// dosfm with the drive A: given, the answer typed as soon as it is asked.
Listed ListOnce(const std::string& driveA, const std::string& answer, const std::string& first) {
    Listed listed;
    PtyOptions options;
    options.Env = {{"DOSFM_DRIVE_A", driveA}};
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

void WriteFile(const std::string& path, std::size_t bytes) {
    std::vector<char> block(1 << 20);
    unsigned x = 12345;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < bytes; done += block.size()) {
        for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
    }
}

// count empty files F0000000.TXT on in dir, for mcopy to put on an image.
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
    if (TimeShell("command -v mkfs.fat") < 0 || TimeShell("command -v mcopy") < 0) {
        std::fprintf(stderr, "disk_image_bench needs mkfs.fat and mtools\n");
        return 1;
    }
    std::string dir = BenchTempDir("image");
    if (dir.empty()) return 1;

    // A FAT32 image with a directory of 3,000 files, and room for the copies.
    std::string image = dir + "/disk.img";
    std::string files = dir + "/files";
    MakeFiles(files, 3000);
    if (TimeShell("mkfs.fat -C -F 32 '" + image + "' 524288") < 0 || TimeShell("mmd -i '" + image + "' ::/BIG") < 0 ||
        TimeShell("mcopy -i '" + image + "' '" + files + "'/* ::/BIG/") < 0) {
        std::fprintf(stderr, "the image could not be made\n");
        return 1;
    }
    std::vector<double> answer, mdir;
    for (int r = 0; r < rounds; ++r) {
        Listed listed = ListOnce(image, "A:\\BIG\\*.TXT", "F0000000.TXT");
        if (listed.AnswerMs < 0) return 1;
        answer.push_back(listed.AnswerMs);
        mdir.push_back(TimeShell("mdir -i '" + image + "' ::/BIG") * 1000);
    }

    // 64 MiB in and out, FileOpCopy beside mcopy.
    std::string source = dir + "/source.bin";
    WriteFile(source, 64u << 20);
    DosInitFrom({{'A', image}, {'D', dir}}, dir);
    std::vector<double> in, out, mcopyIn, mcopyOut;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        FileOpResult result = FileOpCopy(CsMake<79>("D:\\SOURCE.BIN"), CsMake<79>("A:\\SOURCE.BIN"), nullptr);
        in.push_back(SecondsSince(start));
        start = std::chrono::steady_clock::now();
        result |= FileOpCopy(CsMake<79>("A:\\SOURCE.BIN"), CsMake<79>("D:\\OUT.BIN"), nullptr);
        out.push_back(SecondsSince(start));
        if (result != 0 || std::filesystem::file_size(dir + "/out.bin") != 64u << 20) {
            std::fprintf(stderr, "FileOpCopy failed\n");
            return 1;
        }
        result |= FileOpDelete(CsMake<79>("A:\\SOURCE.BIN"));
        std::filesystem::remove(dir + "/out.bin");
        mcopyIn.push_back(TimeShell("mcopy -i '" + image + "' '" + source + "' ::/SOURCE.BIN && sync -d '" + image + "'"));
        mcopyOut.push_back(TimeShell("mcopy -i '" + image + "' ::/SOURCE.BIN '" + dir + "/out.bin'"));
        TimeShell("mdel -i '" + image + "' ::/SOURCE.BIN");
        std::filesystem::remove(dir + "/out.bin");
        if (result != 0 || Min(mcopyIn) < 0 || Min(mcopyOut) < 0) {
            std::fprintf(stderr, "a copy failed\n");
            return 1;
        }
    }
    DosInitFrom({{'D', dir}}, dir);  // lets the image go before it is reused

    // The memory of a 2 GiB FAT32 image listed, beside a host directory of the
    // same 300 files.
    std::string large = dir + "/large.img";
    std::string some = dir + "/some";
    MakeFiles(some, 300);
    if (TimeShell("mkfs.fat -C -F 32 '" + large + "' 2097152") < 0 ||
        TimeShell("mcopy -i '" + large + "' '" + some + "'/* ::/") < 0) {
        std::fprintf(stderr, "the large image could not be made\n");
        return 1;
    }
    std::vector<double> imageKiB, hostKiB;
    for (int r = 0; r < rounds; ++r) {
        imageKiB.push_back(ListOnce(large, "A:\\", "F0000000.TXT").PrivateKiB);
        hostKiB.push_back(ListOnce(some, "A:\\", "F0000000.TXT").PrivateKiB);
    }
    // A CD image that holds only the directory of 3,000 files.
    bool cd = TimeShell("command -v xorriso") >= 0 && TimeShell("command -v iso-info") >= 0;
    std::string disc = dir + "/disc.iso";
    if (cd && TimeShell("xorriso -outdev '" + disc + "' -rockridge off -joliet off -map '" + files + "' /BIG") < 0) {
        std::fprintf(stderr, "the CD image could not be made\n");
        return 1;
    }
    std::vector<double> cdAnswer, isoInfo, cdKiB, cdHostKiB;
    for (int r = 0; cd && r < rounds; ++r) {
        // A CD's files are listed as plain files of a read-only drive.
        Listed listed = ListOnce(disc, "A:\\BIG\\*.TXT", "F0000000.TXT");
        if (listed.AnswerMs < 0) return 1;
        cdAnswer.push_back(listed.AnswerMs);
        cdKiB.push_back(listed.PrivateKiB);
        isoInfo.push_back(TimeShell("iso-info -l -i '" + disc + "'") * 1000);
        cdHostKiB.push_back(ListOnce(files, "A:\\*.TXT", "F0000000.TXT").PrivateKiB);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    double listMs = Min(answer);
    double mdirMs = Min(mdir);
    BenchRow("answer to listing, 3,000 entries of a FAT32 image", BenchFigure(listMs, "ms"),
             "mdir " + BenchFigure(mdirMs, "ms"), listMs / mdirMs, "<= 1.0", BenchMet(listMs <= mdirMs));
    BenchRow("copy of 64 MiB into a FAT32 image", BenchFigure(Min(in), "s", 3), "mcopy, sync " + BenchFigure(Min(mcopyIn), "s", 3),
             Min(in) / Min(mcopyIn), "<= 0.8", BenchMet(Min(in) <= 0.8 * Min(mcopyIn)));
    BenchRow("copy of 64 MiB out of a FAT32 image", BenchFigure(Min(out), "s", 3),
             "mcopy " + BenchFigure(Min(mcopyOut), "s", 3), Min(out) / Min(mcopyOut), "<= 0.8",
             BenchMet(Min(out) <= 0.8 * Min(mcopyOut)));
    double imageMem = BenchMedian(imageKiB);
    double hostMem = BenchMedian(hostKiB);
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= +512 KiB (%+.0f)", imageMem - hostMem);
    BenchRow("private memory after listing a 2 GiB FAT32 image", BenchFigure(imageMem, "KiB", 0),
             "host directory " + BenchFigure(hostMem, "KiB", 0), imageMem / hostMem, goal,
             BenchMet(imageMem - hostMem <= 512));
    if (!cd) {
        std::fprintf(stderr, "the CD rows need xorriso and libcdio-utils\n");
        return 0;
    }
    double cdMs = Min(cdAnswer);
    double isoInfoMs = Min(isoInfo);
    BenchRow("answer to listing, 3,000 entries of a CD image", BenchFigure(cdMs, "ms"),
             "iso-info -l " + BenchFigure(isoInfoMs, "ms"), cdMs / isoInfoMs, "<= 1.0", BenchMet(cdMs <= isoInfoMs));
    double cdMem = BenchMedian(cdKiB);
    double cdHostMem = BenchMedian(cdHostKiB);
    std::snprintf(goal, sizeof goal, "<= +512 KiB (%+.0f)", cdMem - cdHostMem);
    BenchRow("private memory after listing 3,000 entries of a CD image", BenchFigure(cdMem, "KiB", 0),
             "host directory " + BenchFigure(cdHostMem, "KiB", 0), cdMem / cdHostMem, goal,
             BenchMet(cdMem - cdHostMem <= 512));
    return 0;
}
