// The archive's stamp: identity, size and times, and while those are too
// recent to tell, a digest of the file's end.

#include "platform/zip/zip_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// FNV-1a over the last bytes of the file; false when they cannot be read.
bool TailDigest(int fd, std::uint64_t size, std::uint64_t bytes, std::uint64_t& digest) {
    std::vector<unsigned char> buffer(64 * 1024);
    std::uint64_t hash = 1469598103934665603ULL;
    std::uint64_t at = size - std::min(size, bytes);
    while (at < size) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (ssize_t i = 0; i < got; ++i) {
            hash ^= buffer[static_cast<std::size_t>(i)];
            hash *= 1099511628211ULL;
        }
        at += static_cast<std::uint64_t>(got);
    }
    digest = hash;
    return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool TooRecent(const struct timespec& taken, const struct timespec& time) {
    return taken.tv_sec - time.tv_sec < kZipRacySeconds;
}

ZipStamp StampOf(int fd, const struct stat& st, const struct timespec& taken, std::uint64_t tailBytes) {
    ZipStamp stamp;
    stamp.Present = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    stamp.Modified = st.st_mtim;
    stamp.Changed = st.st_ctim;
    stamp.TailBytes = std::min(tailBytes, stamp.Size);
    stamp.Racy = TooRecent(taken, st.st_mtim) || TooRecent(taken, st.st_ctim);
    // A digest that cannot be read stays 0, which a readable file then differs from.
    if (stamp.Racy && !TailDigest(fd, stamp.Size, stamp.TailBytes, stamp.Digest)) stamp.Digest = 0;
    return stamp;
}

}  // namespace

ZipStamp ZipStampOf(int fd, std::uint64_t tailBytes) {
    // The moment is taken before the times are read, so that a change right
    // after them counts as recent.
    struct timespec taken {};
    clock_gettime(CLOCK_REALTIME, &taken);
    struct stat st {};
    if (fstat(fd, &st) != 0) return ZipStamp();
    return StampOf(fd, st, taken, tailBytes);
}

bool ZipStampHolds(const std::string& path, ZipStamp& stamp) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return !stamp.Present;
    if (!stamp.Present || st.st_dev != stamp.Device || st.st_ino != stamp.Inode ||
        static_cast<std::uint64_t>(st.st_size) != stamp.Size || !SameTime(st.st_mtim, stamp.Modified) ||
        !SameTime(st.st_ctim, stamp.Changed)) {
        return false;
    }
    if (!stamp.Racy) return true;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint64_t digest = 0;
    bool read = TailDigest(fd, stamp.Size, stamp.TailBytes, digest);
    close(fd);
    if (!read || digest != stamp.Digest) return false;
    // Old enough now that any later change would show in the times.
    if (!TooRecent(now, st.st_mtim) && !TooRecent(now, st.st_ctim)) stamp.Racy = false;
    return true;
}
