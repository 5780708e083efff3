// The image file of a FAT volume: opening and locking, bounded reads and
// writes at 64-bit offsets, sync.
//
// The lock: flock(LOCK_EX|LOCK_NB) keeps out other programs that flock (mtools
// among them), and a look for a conflicting fcntl lock keeps out emulators,
// which lock their images that way; an fcntl write lock of our own then shows
// them the image is taken. Failing any of these, the image is only read.

#include "platform/fat/fat_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A write lock over the whole file.
struct flock WholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

bool OtherHoldsFcntlLock(int fd) {
    struct flock probe = WholeFileWriteLock();
    if (fcntl(fd, F_GETLK, &probe) != 0) return true;
    return probe.l_type != F_UNLCK;
}

// An open-file-description lock: unlike a process's record lock, closing
// another descriptor of the same file elsewhere in the program keeps it.
bool TakeFcntlLock(int fd) {
    struct flock lock = WholeFileWriteLock();
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

FatImage::~FatImage() {
    if (fd_ >= 0) close(fd_);
}

bool FatImage::Open(const std::string& path, std::string& why) {
    // Non-blocking, so that a FIFO put where an image was expected cannot hold the open.
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd_ = open(path.c_str(), O_RDWR | flags);
    readOnly_ = false;
    why_ = FatReadOnlyWhy::Writable;
    if (fd_ < 0) {
        why_ = errno == EROFS ? FatReadOnlyWhy::ReadOnlyMount : FatReadOnlyWhy::FileNotWritable;
        fd_ = open(path.c_str(), O_RDONLY | flags);
        readOnly_ = true;
    }
    if (fd_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    if (!readOnly_) {
        bool locked = flock(fd_, LOCK_EX | LOCK_NB) == 0 && !OtherHoldsFcntlLock(fd_) && TakeFcntlLock(fd_);
        if (!locked) {
            readOnly_ = true;
            why_ = FatReadOnlyWhy::Held;
        }
    }
    return true;
}

std::uint64_t FatImage::Size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool FatImage::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
    auto* at = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        ssize_t got = pread(fd_, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {  // past the end of a short image: unwritten sectors read as zeros
            std::memset(at, 0, count);
            return true;
        }
        at += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void FatImage::Confine(std::uint64_t begin, std::uint64_t end) {
    begin_ = begin;
    end_ = end;
}

bool FatImage::Write(std::uint64_t offset, const void* buffer, std::size_t count) {
    if (readOnly_ || offset < begin_ || offset > end_ || count > end_ - offset) return false;
    const auto* at = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        ssize_t put = pwrite(fd_, at, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FatImage::Sync() {
    return readOnly_ || fdatasync(fd_) == 0;
}
