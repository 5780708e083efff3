// A FAT volume over a mutated disk image: mounting it either refuses it or
// gives a volume whose every directory lists and every file reads to its end
// (or to the read fault), and on which a new directory, a file written and
// closed, an erase, moves and renames, a removed directory, and the image
// lent and taken back all end, without a crash, a hang or a leak.
//
// The image lives in a memory file, named through /proc as a path is.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/fat/fat_volume.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Lists the directory and everything below it (to a depth a real tree has),
// reads every file; counts entries so that a listing that never ends shows.
void Walk(FatVolume& volume, const FatPath& dir, int depth, int& budget) {
    std::vector<FatEntry> entries;
    std::uint16_t error = volume.List(dir, entries);
    // 3: a damaged directory may hold two entries of one name, a file found first.
    Check(error == 0 || error == 100 || error == 3);
    for (const FatEntry& entry : entries) {
        if (--budget < 0) return;
        Check(!entry.Name.empty() && entry.Name.size() <= 12);
        if (entry.Name == "." || entry.Name == "..") {
            Check(!dir.empty());
            continue;
        }
        FatPath path = dir;
        path.push_back(entry.Name);
        if ((entry.Attr & 0x10) != 0) {
            if (depth < 6) Walk(volume, path, depth + 1, budget);
            continue;
        }
        int handle = -1;
        if (volume.OpenRead(path, handle) != 0) continue;
        char buffer[2048];
        std::size_t done = 0;
        std::uint64_t total = 0;
        while (volume.Read(handle, buffer, sizeof buffer, done) == 0 && done > 0) total += done;
        Check(total <= entry.Size);
        Check(volume.Close(handle) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("fat-image", 0);
    Check(fd >= 0);
    Check(write(fd, data, size) == static_cast<ssize_t>(size));
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string why;
    std::unique_ptr<FatVolume> volume = FatVolume::Mount(path, why);
    if (!volume) {
        Check(!why.empty());
    } else {
        int budget = 4000;
        Walk(*volume, {}, 0, budget);
        std::int64_t free = volume->FreeBytes();
        Check(free <= volume->TotalBytes());
        volume->MakeDir({"NEWDIR"});
        int handle = -1;
        if (volume->Create({"NEWDIR", "NEW.TXT"}, handle) == 0 || volume->Create({"NEW.TXT"}, handle) == 0) {
            std::string bytes(3000, 'x');
            std::size_t done = 0;
            volume->Write(handle, bytes.data(), bytes.size(), done);
            Check(done <= bytes.size());
            volume->Close(handle);
        }
        volume->Erase({"NEW.TXT"});
        // Moves walk the ".." entries of a damaged tree up to the root.
        std::vector<FatEntry> entries;
        volume->List({}, entries);
        for (const FatEntry& entry : entries) {
            if ((entry.Attr & 0x10) == 0) continue;
            volume->Rename({"NEWDIR"}, {entry.Name, "MOVED"});
            volume->Rename({entry.Name}, {"NEWDIR", "INNER"});
            break;
        }
        volume->RemoveDir({"NEWDIR"});
        volume->Release();
        Check(volume->ReadOnly());
        volume->Reacquire();
        budget = 4000;
        Walk(*volume, {}, 0, budget);
        volume.reset();
    }
    close(fd);
    return 0;
}
