// The copy between two host files inside the kernel: copy_file_range, which
// shares the extents where the file system can, with the holes of a sparse
// source found with SEEK_DATA and SEEK_HOLE and passed over, so they stay
// holes in the target. Each call works from the files' positions and leaves
// them after what it moved, so a copy that has to go on through a buffer
// goes on from there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/kernel_copy_errors.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_host_volume_file.h"

namespace {

// Where the data at or after offset starts and where it ends (the next
// hole); a file system that cannot tell has no holes.
void DataAt(int fd, off_t offset, off_t size, off_t& data, off_t& hole) {
    data = lseek(fd, offset, SEEK_DATA);
    if (data < 0) {
        data = errno == ENXIO ? size : offset;  // ENXIO: only a hole is left
        hole = size;
        return;
    }
    hole = lseek(fd, data, SEEK_HOLE);
    if (hole < 0) hole = size;
}

}  // namespace

std::uint16_t HostFile::CopyIn(DosFile& from, std::int64_t most, std::int64_t& done) {
    done = 0;
    // The source says whether it is a host file; one that is not (a file in
    // an image) may still copy itself out in the kernel.
    int source = from.HostDescriptor();
    if (source < 0) return from.CopyOutTo(fd_, most, done);
    off_t in = lseek(source, 0, SEEK_CUR);
    off_t out = lseek(fd_, 0, SEEK_CUR);
    struct stat st {};
    if (in < 0 || out < 0 || fstat(source, &st) != 0) return DosInvalidFunction;
    if (in >= st.st_size) return 0;
    off_t data = 0;
    off_t hole = 0;
    DataAt(source, in, st.st_size, data, hole);
    std::uint16_t result = 0;
    if (data > in) {
        // A hole, passed whole: the target's position moves on over it, and
        // only a hole at the end is made by setting the size.
        off_t gap = data - in;
        if (data < st.st_size || ftruncate(fd_, out + gap) == 0) {
            in = data;
            out += gap;
            done = gap;
        } else {
            result = KernelCopyDiskFull(errno) ? DosDiskFull : DosWriteFault;
        }
    } else {
        std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(most, hole - in));
        ssize_t n = -1;
        do {
            n = copy_file_range(source, &in, fd_, &out, step, 0);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            done = n;
        } else if (KernelCopyDiskFull(errno)) {
            result = DosDiskFull;
        } else if (KernelCopyNotForThese(errno)) {
            result = DosInvalidFunction;
        } else {
            result = errno == EIO ? DosReadFault : DosWriteFault;
        }
    }
    // SEEK_DATA and SEEK_HOLE moved the source's position: both files go on
    // from what was moved.
    lseek(source, in, SEEK_SET);
    lseek(fd_, out, SEEK_SET);
    return result;
}
