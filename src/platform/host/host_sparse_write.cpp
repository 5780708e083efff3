#include "platform/host/host_sparse_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The unit of a hole on the file systems that have them (a page), by which
// the bytes are looked at.
constexpr std::size_t Block = 4096;

bool Zeros(const unsigned char* p, std::size_t n) {
    return p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
}

bool RoomRunsOut(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// The bytes written whole; done short without an error when room runs out.
int WriteAll(int fd, const unsigned char* from, std::size_t bytes, std::size_t& done) {
    done = 0;
    while (done < bytes) {
        ssize_t n = write(fd, from + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return RoomRunsOut(errno) ? 0 : errno;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Passed-over zeros at the end count only once the file's size takes them
// in. Where it cannot (the file-size limit), they are written after all, from
// the size on, as far as the limit lets them.
void SizeReaches(int fd, const unsigned char* from, off_t start, std::size_t& done) {
    off_t end = start + static_cast<off_t>(done);
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size >= end || ftruncate(fd, end) == 0) return;
    std::size_t kept = static_cast<std::size_t>(std::max<off_t>(st.st_size, start) - start);
    std::size_t zeros = 0;
    if (lseek(fd, start + static_cast<off_t>(kept), SEEK_SET) >= 0) WriteAll(fd, from + kept, done - kept, zeros);
    done = kept + zeros;
}

}  // namespace

int HostWriteKeepingHoles(int fd, const void* buffer, std::size_t bytes, std::size_t& done) {
    done = 0;
    const auto* from = static_cast<const unsigned char*>(buffer);
    off_t start = lseek(fd, 0, SEEK_CUR);
    if (start < 0) return WriteAll(fd, from, bytes, done);
    // The part of one block of the file that lies in the bytes at offset at:
    // a whole block, or its end or start where a write begins or ends
    // inside it. All of the file past its end is new, so a part that holds
    // only zeros may stay a hole, whole blocks and edges alike.
    auto pieceAt = [&](std::size_t at) {
        return std::min(bytes - at, Block - (static_cast<std::size_t>(start) + at) % Block);
    };
    auto zerosAt = [&](std::size_t at) { return Zeros(from + at, pieceAt(at)); };
    bool endsInHole = false;
    while (done < bytes) {
        std::size_t run = 0;
        bool zeros = zerosAt(done);
        do {
            run += pieceAt(done + run);
        } while (done + run < bytes && zerosAt(done + run) == zeros);
        if (zeros) {
            if (lseek(fd, static_cast<off_t>(run), SEEK_CUR) < 0) return errno;
            done += run;
            endsInHole = true;
            continue;
        }
        std::size_t put = 0;
        int error = WriteAll(fd, from + done, run, put);
        done += put;
        endsInHole = false;
        if (error != 0) return error;
        if (put < run) {
            // Room ran out: zeros passed over before count as far as the size takes them.
            SizeReaches(fd, from, start, done);
            return 0;
        }
    }
    if (endsInHole) SizeReaches(fd, from, start, done);
    return 0;
}
