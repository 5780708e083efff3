// An ISO volume over a mutated CD image: opening it either refuses it with a
// reason or gives a volume whose every directory lists and every file reads
// to its end (or to a read fault), without a crash, a hang or a leak. The
// walk has no depth bound of its own beyond a guard against a bug: the
// volume's own bounds (depth, loops, record lengths) must end it.
//
// The image lives in a memory file, named through /proc as a path is.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/iso/iso_volume.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Walk(IsoVolume& volume, const IsoPath& dir, int& budget) {
    Check(dir.size() <= kIsoMaxDepth);
    std::vector<IsoEntry> entries;
    // Any result may come of a damaged directory: one may hold two entries of
    // one name, the one a path finds (the first) a file, or of another size
    // than the one listed. What it lists is still walked.
    volume.List(dir, entries);
    for (const IsoEntry& entry : entries) {
        if (--budget < 0) return;
        Check(!entry.Name.empty());
        IsoPath path = dir;
        path.push_back(entry.Name);
        if (entry.Directory) {
            Walk(volume, path, budget);
            continue;
        }
        IsoFile file;
        if (volume.OpenFile(path, file) != IsoStatus::Ok) continue;
        char buffer[4096];
        std::size_t done = 0;
        std::uint64_t total = 0;
        // Reads past 1 MiB only sample the end: a recorded size may be 4 GiB.
        while (total < (1u << 20) && file.Read(total, buffer, sizeof buffer, done) == IsoStatus::Ok && done > 0) {
            total += done;
        }
        Check(total <= file.Size());
        if (file.Size() > 0) file.Read(file.Size() - 1, buffer, sizeof buffer, done);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("iso-image", 0);
    Check(fd >= 0);
    Check(write(fd, data, size) == static_cast<ssize_t>(size));
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string why;
    std::unique_ptr<IsoVolume> volume = IsoVolume::Open(path, why);
    if (!volume) {
        Check(!why.empty());
    } else {
        int budget = 4000;
        Walk(*volume, {}, budget);
        Check(volume->SizeBytes() > 0);
        volume.reset();
    }
    close(fd);
    return 0;
}
