// The image file of a FAT volume: opening and locking, confined reads and
// writes at 64-bit offsets, sync, and whether its path still names it.
//
// The lock: flock(LOCK_EX|LOCK_NB) keeps out other programs that flock, and a
// look for a conflicting fcntl lock keeps out emulators, which lock their
// images that way; an fcntl write lock of our own then shows them the image
// is taken. Failing any of these, the image is only read, and our flock is
// given back so that we block no one. Programs that take no lock at all
// (mtools given an image with -i) are not kept out: the volume reads afresh
// what they may have written at each operation.

#include "platform/fat/fat_image.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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
        case FatReadOnlyWhy::Replaced:
            return "the image file was replaced or removed";
    }
    return "";
}

FatImage::~FatImage() {
    if (fd_ >= 0) close(fd_);
}

bool FatImage::Open(const std::string& path, std::string& why) {
    path_ = path;
    // The program changes its working directory as the DOS one moves.
    char cwd[PATH_MAX];
    if (!path.empty() && path[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr) path_ = std::string(cwd) + "/" + path;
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
    return true;
}

bool FatImage::Replaced() const {
    struct stat named {};
    struct stat open {};
    if (stat(path_.c_str(), &named) != 0 || fstat(fd_, &open) != 0) return true;
    return named.st_dev != open.st_dev || named.st_ino != open.st_ino;
}

void FatImage::Adopt(FatImage& fresh) {
    std::swap(path_, fresh.path_);
    std::swap(fd_, fresh.fd_);
    std::swap(writable_, fresh.writable_);
    std::swap(readOnly_, fresh.readOnly_);
    std::swap(readOnlyWhy_, fresh.readOnlyWhy_);
    std::swap(notWritableWhy_, fresh.notWritableWhy_);
    std::swap(fixedWhy_, fresh.fixedWhy_);
    std::swap(begin_, fresh.begin_);
    std::swap(end_, fresh.end_);
}

void FatImage::MarkReplaced() {
    if (!readOnly_) Unlock();
    readOnly_ = true;
    readOnlyWhy_ = FatReadOnlyWhy::Replaced;
}

void FatImage::Unlock() {
    struct flock unlock = WholeFileLock(F_UNLCK);
    fcntl(fd_, F_OFD_SETLK, &unlock);
    flock(fd_, LOCK_UN);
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
    if (!readOnly_) Unlock();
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
    return readOnly_ || fdatasync(fd_) == 0;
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
}
