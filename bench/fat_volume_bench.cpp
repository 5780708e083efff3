// The FAT volume beside mtools, in the same run, on the same images:
//
//  - the answer to a listing of a 3,000-entry FAT32 directory (the volume's
//    List) beside mdir of it;
//  - a 64 MiB copy into an image (Create, Write in 32 KiB blocks, Close, which
//    syncs the image) beside mcopy of the same file in followed by a sync of
//    the image, and out of it (Read) beside mcopy out;
//  - the private memory that mounting and listing a 2 GiB FAT32 image, its
//    free space included, adds to the process (the FAT is read as needed).
//
//   fat_volume_bench      (needs mkfs.fat and mtools)
//
// Each time is the median of five runs on a warm cache; a copy's target is
// removed between runs.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "e2e/support/process_probe.h"
#include "platform/dos/fat_volume.h"

namespace {

constexpr int Runs = 5;
constexpr double Goal = 1.0;
constexpr std::size_t Block = 32 * 1024;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

bool Run(const std::string& command) {
    std::string full = "MTOOLS_SKIP_CHECK=1 PATH=\"$PATH:/sbin:/usr/sbin\" " + command + " >/dev/null 2>&1";
    return std::system(full.c_str()) == 0;
}

double TimeCommand(const std::string& command) {
    auto start = Clock::now();
    return Run(command) ? Seconds(start) : -1;
}

std::unique_ptr<FatVolume> MountOrSay(const std::string& image) {
    std::string why;
    std::unique_ptr<FatVolume> volume = FatVolume::Mount(image, why);
    if (!volume) std::fprintf(stderr, "%s: %s\n", image.c_str(), why.c_str());
    return volume;
}

void Compare(const std::string& figure, double dosfm, double reference) {
    double ratio = reference > 0 ? dosfm / reference : 0;
    BenchRow(figure, BenchFigure(dosfm * 1000, "ms"), BenchFigure(reference * 1000, "ms"), ratio, "<= 1.0x",
             BenchMet(reference > 0 && dosfm >= 0 && ratio <= Goal));
}

void Listing(const std::string& work) {
    std::string image = work + "/list.img";
    std::string files = work + "/files";
    std::filesystem::create_directories(files);
    std::string names;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "F" + std::to_string(i) + ".TXT";
        std::ofstream(files + "/" + name) << i;
    }
    if (!Run("mkfs.fat -C -F 32 " + image + " 300000") || !Run("mmd -i " + image + " ::/BIG") ||
        !Run("cd " + files + " && mcopy -i " + image + " ./* ::/BIG/")) {
        std::fprintf(stderr, "could not make the listing image\n");
        return;
    }
    std::vector<double> dosfm, mdir;
    for (int r = 0; r < Runs; ++r) {
        auto start = Clock::now();
        std::unique_ptr<FatVolume> volume = MountOrSay(image);
        std::vector<FatEntry> entries;
        if (!volume || volume->List({"BIG"}, entries) != 0 || entries.size() != 3002) return;
        dosfm.push_back(Seconds(start));
        volume.reset();
        mdir.push_back(TimeCommand("mdir -i " + image + " ::/BIG"));
    }
    std::printf("listing of 3,000 entries: %zu runs\n", dosfm.size());
    Compare("FAT32 listing of 3,000 entries, beside mdir", BenchMedian(dosfm), BenchMedian(mdir));
}

void Copies(const std::string& work) {
    std::string image = work + "/copy.img";
    std::string source = work + "/source.bin";
    std::string out = work + "/out.bin";
    {
        std::vector<char> block(1 << 20);
        unsigned x = 7;
        std::ofstream file(source, std::ios::binary);
        for (int m = 0; m < 64; ++m) {
            for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    if (!Run("mkfs.fat -C -F 32 " + image + " 300000")) {
        std::fprintf(stderr, "could not make the copy image\n");
        return;
    }
    std::vector<char> buffer(Block);
    std::vector<double> in, mcopyIn, outTimes, mcopyOut;
    for (int r = 0; r < Runs; ++r) {
        {
            auto start = Clock::now();
            std::unique_ptr<FatVolume> volume = MountOrSay(image);
            int handle = -1;
            if (!volume || volume->Create({"COPY.BIN"}, handle) != 0) return;
            std::ifstream file(source, std::ios::binary);
            while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0) {
                std::size_t done = 0;
                volume->Write(handle, buffer.data(), static_cast<std::size_t>(file.gcount()), done);
            }
            volume->Close(handle);
            in.push_back(Seconds(start));
        }
        {
            auto start = Clock::now();
            std::unique_ptr<FatVolume> volume = MountOrSay(image);
            int handle = -1;
            if (!volume || volume->OpenRead({"COPY.BIN"}, handle) != 0) return;
            std::ofstream file(out, std::ios::binary);
            std::size_t done = 0;
            while (volume->Read(handle, buffer.data(), buffer.size(), done) == 0 && done > 0) {
                file.write(buffer.data(), static_cast<std::streamsize>(done));
            }
            file.close();
            volume->Close(handle);
            outTimes.push_back(Seconds(start));
            volume->Erase({"COPY.BIN"});
        }
        std::filesystem::remove(out);
        // dosfm syncs the image at the end of a copy, so the reference does too.
        mcopyIn.push_back(TimeCommand("mcopy -i " + image + " " + source + " ::/COPY.BIN && sync -d " + image));
        mcopyOut.push_back(TimeCommand("mcopy -n -i " + image + " ::/COPY.BIN " + out));
        Run("mdel -i " + image + " ::/COPY.BIN");
        std::filesystem::remove(out);
    }
    Compare("64 MiB copy into a FAT32 image, beside mcopy", BenchMedian(in), BenchMedian(mcopyIn));
    Compare("64 MiB copy out of a FAT32 image, beside mcopy", BenchMedian(outTimes), BenchMedian(mcopyOut));
}

// In a child of its own, so that nothing measured before counts.
void Memory(const std::string& work) {
    std::string image = work + "/memory.img";
    if (!Run("mkfs.fat -C -F 32 " + image + " 2097152") || !Run("mmd -i " + image + " ::/SUB")) {
        std::fprintf(stderr, "could not make the 2 GiB image\n");
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t child = fork();
    if (child == 0) {
        double before = ProcessKiB(getpid(), "smaps_rollup", "Private_Dirty:");
        std::unique_ptr<FatVolume> volume = MountOrSay(image);
        std::vector<FatEntry> entries;
        bool ok = volume && volume->List({}, entries) == 0 && volume->List({"SUB"}, entries) == 0 &&
                  volume->FreeBytes() > 0;
        double after = ProcessKiB(getpid(), "smaps_rollup", "Private_Dirty:");
        char text[64];
        int n = std::snprintf(text, sizeof text, "%.0f\n", ok ? after - before : -1.0);
        if (write(fds[1], text, static_cast<std::size_t>(n)) != n) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    char text[64] = {};
    ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    double added = n > 0 ? std::atof(text) : -1;
    BenchRow("private memory added by listing a 2 GiB FAT32 image", BenchFigure(added, "KiB", 0), "512 KiB",
             added / 512, "<= 512 KiB", BenchMet(added >= 0 && added <= 512));
}

}  // namespace

int main() {
    std::string work = BenchTempDir("fat");
    if (work.empty()) return 1;
    if (!Run("command -v mkfs.fat") || !Run("command -v mcopy")) {
        std::fprintf(stderr, "needs mkfs.fat (dosfstools) and mtools\n");
        std::filesystem::remove_all(work);
        return 1;
    }
    Listing(work);
    Copies(work);
    Memory(work);
    std::filesystem::remove_all(work);
    return 0;
}
