#pragma once
// Only the FAT volume's own files use this.
//
// The image file under a FAT volume: opened read-write when its owner write
// bit is set, the process may write it and its lock can be had, else only
// read; reads and writes at 64-bit offsets confined to the file system's own
// bytes (reads give zeros past the end of a short image); the sync that ends
// each changing operation; and the look at the image's path that tells when
// it names another file than the one open (replaced by rename, or removed).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fat/fat_volume.h"

class FatImage {
public:
    FatImage() = default;
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;
    ~FatImage();

    // Opens the file; false with why set when it cannot be read at all. A
    // relative path is taken from the working directory of now, once.
    bool Open(const std::string& path, std::string& why);
    const std::string& Path() const { return path_; }
    // True when the path names another file than the one open, or none.
    bool Replaced() const;
    // Takes over another image opened on the same path in place of this
    // one, whose descriptor and locks are given up.
    void Adopt(FatImage& fresh);
    // Only read from now on, because the path names another file than the
    // one open; a later Adopt makes the image the new file's.
    void MarkReplaced();
    bool ReadOnly() const { return readOnly_; }
    // Why the image is only read (Writable when it is written).
    FatReadOnlyWhy ReadOnlyWhy() const { return readOnlyWhy_; }
    // Only read from now on, for a reason no lock changes.
    void MakeReadOnly(FatReadOnlyWhy why);
    // The bytes in the file now.
    std::uint64_t Size() const;

    // Reads and writes go only to [begin, end), the file system's own bytes.
    void Confine(std::uint64_t begin, std::uint64_t end);
    bool Read(std::uint64_t offset, void* buffer, std::size_t count) const;
    bool Write(std::uint64_t offset, const void* buffer, std::size_t count);
    // The same bytes moved inside the kernel (copy_file_range) to or from
    // another descriptor at its own position, with no buffer of ours: what
    // one call moved (0 past the end of a short image, or at the other
    // file's end), or -1 with errno set (EIO for bytes outside the file
    // system, or a read-only image).
    long CopyOut(std::uint64_t offset, int toFd, std::size_t count) const;
    long CopyIn(int fromFd, std::uint64_t offset, std::size_t count);
    bool Sync();

    // Only reads until Reacquire, the lock held on meanwhile (so another
    // program that takes locks only reads it too); Reacquire writes again,
    // or stays read-only when another program held the lock before.
    void Release();
    void Reacquire();

private:
    bool TakeLocks();
    void Unlock();

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;  // opened read-write, its owner write bit set
    bool readOnly_ = true;
    bool lentLocked_ = false;  // lent by Release with the locks held on
    FatReadOnlyWhy readOnlyWhy_ = FatReadOnlyWhy::FileNotWritable;
    FatReadOnlyWhy notWritableWhy_ = FatReadOnlyWhy::FileNotWritable;  // when the file cannot be opened to write
    FatReadOnlyWhy fixedWhy_ = FatReadOnlyWhy::Writable;  // a reason no lock changes: the file system itself
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = UINT64_MAX;
};
