// The image file of a FAT volume: opening and locking, confined reads and
// writes at 64-bit offsets, sync, and the stamp that shows another writer.
//
// The lock: flock(LOCK_EX|LOCK_NB) keeps out other programs that flock, and a
// look for a conflicting fcntl lock keeps out emulators, which lock their
// images that way; an fcntl write lock of our own then shows them the image
// is taken. Failing any of these, the image is only read, and our flock is
// given back so that we block no one. Programs that take no lock at all
// (mtools given an image with -i) are not kept out: the stamp lets the
// volume notice what they wrote.

#include "platform/fat/fat_image.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A lock over the whole file.
struct flock WholeFileLock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

bool OtherHoldsFcntlLock(int fd) {
    struct flock probe = WholeFileLock(F_WRLCK);
    if (fcntl(fd, F_GETLK, &probe) != 0) return true;
    return probe.l_type != F_UNLCK;
}

// An open-file-description lock: unlike a process's record lock, closing
// another descriptor of the same file elsewhere in the program keeps it.
bool TakeFcntlLock(int fd) {
    struct flock lock = WholeFileLock(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool SameStamp(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

const char* FatReadOnlyText(FatReadOnlyWhy why) {
    switch (why) {
        case FatReadOnlyWhy::Writable:
            return "it is written";
        case FatReadOnlyWhy::Held:
            return "another program holds the image";
        case FatReadOnlyWhy::FileNotWritable:
            return "the image file is read-only";
        case FatReadOnlyWhy::ReadOnlyMount:
            return "the image file lies on a read-only mount";
        case FatReadOnlyWhy::Oversized:
            return "the file system is larger than its partition";
        case FatReadOnlyWhy::Lent:
            return "the image is lent to another program";
    }
    return "";
}

FatImage::~FatImage() {
    if (fd_ >= 0) close(fd_);
}

bool FatImage::Open(const std::string& path, std::string& why) {
    // Non-blocking, so that a FIFO put where an image was expected cannot hold the open.
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    struct stat before {};
    // A file whose owner may not write it is only read, for root too.
    bool ownerWrites = stat(path.c_str(), &before) == 0 && (before.st_mode & S_IWUSR) != 0;
    fd_ = ownerWrites ? open(path.c_str(), O_RDWR | flags) : -1;
    writable_ = fd_ >= 0;
    if (ownerWrites && fd_ < 0 && errno == EROFS) notWritableWhy_ = FatReadOnlyWhy::ReadOnlyMount;
    if (fd_ < 0) fd_ = open(path.c_str(), O_RDONLY | flags);
    if (fd_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    if ((st.st_mode & S_IWUSR) == 0) writable_ = false;
    readOnly_ = !writable_ || !TakeLocks();
    if (!writable_) readOnlyWhy_ = notWritableWhy_;
    Stamp();
    return true;
}

bool FatImage::TakeLocks() {
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        readOnlyWhy_ = FatReadOnlyWhy::Held;
        return false;
    }
    if (OtherHoldsFcntlLock(fd_) || !TakeFcntlLock(fd_)) {
        flock(fd_, LOCK_UN);  // only read: block no one
        readOnlyWhy_ = FatReadOnlyWhy::Held;
        return false;
    }
    readOnlyWhy_ = FatReadOnlyWhy::Writable;
    return true;
}

void FatImage::MakeReadOnly(FatReadOnlyWhy why) {
    if (!readOnly_) {
        struct flock unlock = WholeFileLock(F_UNLCK);
        fcntl(fd_, F_OFD_SETLK, &unlock);
        flock(fd_, LOCK_UN);
    }
    readOnly_ = true;
    readOnlyWhy_ = why;
    fixedWhy_ = why;
}

std::uint64_t FatImage::Size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void FatImage::Confine(std::uint64_t begin, std::uint64_t end) {
    begin_ = begin;
    end_ = end;
}

bool FatImage::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (offset < begin_ || offset > end_ || count > end_ - offset) return false;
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

bool FatImage::Write(std::uint64_t offset, const void* buffer, std::size_t count) {
    if (readOnly_ || offset < begin_ || offset > end_ || count > end_ - offset) return false;
    unsynced_ = true;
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

long FatImage::CopyOut(std::uint64_t offset, int toFd, std::size_t count) const {
    if (offset < begin_ || offset > end_ || count > end_ - offset) {
        errno = EIO;
        return -1;
    }
    auto at = static_cast<off_t>(offset);
    ssize_t n = -1;
    do {
        n = copy_file_range(fd_, &at, toFd, nullptr, count, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

long FatImage::CopyIn(int fromFd, std::uint64_t offset, std::size_t count) {
    if (readOnly_ || offset < begin_ || offset > end_ || count > end_ - offset) {
        errno = EIO;
        return -1;
    }
    unsynced_ = true;
    auto at = static_cast<off_t>(offset);
    ssize_t n = -1;
    do {
        n = copy_file_range(fromFd, nullptr, fd_, &at, count, 0);
    } while (n < 0 && errno == EINTR);
    // The disk starts on these bytes now, so the sync that must precede the
    // directory entry has less left to wait for.
    if (n > 0) (void)sync_file_range(fd_, static_cast<off_t>(offset), n, SYNC_FILE_RANGE_WRITE);
    return n;
}

bool FatImage::Sync() {
    if (readOnly_) return true;
    if (fdatasync(fd_) != 0) return false;
    Stamp();
    return true;
}

void FatImage::Stamp() {
    if (fstat(fd_, &stamp_) != 0) stamp_ = {};
    unsynced_ = false;
}

bool FatImage::ChangedByOther() {
    if (unsynced_) return false;
    struct stat now {};
    if (fstat(fd_, &now) != 0 || SameStamp(now, stamp_)) return false;
    stamp_ = now;
    return true;
}

void FatImage::Release() {
    (void)Sync();
    // The lock is kept: another program that takes locks stays out while
    // the image is lent, and only reads it.
    lentLocked_ = !readOnly_;
    readOnly_ = true;
    readOnlyWhy_ = FatReadOnlyWhy::Lent;
}

void FatImage::Reacquire() {
    if (lentLocked_) {
        // Still ours: the locks were held on throughout.
        lentLocked_ = false;
        readOnly_ = false;
        readOnlyWhy_ = FatReadOnlyWhy::Writable;
    } else if (fixedWhy_ != FatReadOnlyWhy::Writable) {
        readOnlyWhy_ = fixedWhy_;
    } else if (!writable_) {
        readOnlyWhy_ = notWritableWhy_;
    } else {
        readOnly_ = !TakeLocks();
    }
    Stamp();
}
