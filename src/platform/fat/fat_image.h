#pragma once
// Only the FAT volume's own files use this.
//
// The image file under a FAT volume: opened read-write when it can be and its
// lock had, else read-only; reads at 64-bit offsets that give zeros past the
// end of a short image; writes that refuse anything outside the byte range of
// the file system itself; and the sync that ends each changing operation.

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

    // Opens the file; false with why set when it cannot be read at all.
    bool Open(const std::string& path, std::string& why);
    bool ReadOnly() const { return readOnly_; }
    FatReadOnlyWhy ReadOnlyWhy() const { return why_; }
    int Descriptor() const { return fd_; }
    // The bytes in the file now.
    std::uint64_t Size() const;

    bool Read(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Writes go only to [begin, end), the file system's own sectors.
    void Confine(std::uint64_t begin, std::uint64_t end);
    bool Write(std::uint64_t offset, const void* buffer, std::size_t count);
    bool Sync();

private:
    int fd_ = -1;
    bool readOnly_ = true;
    FatReadOnlyWhy why_ = FatReadOnlyWhy::FileNotWritable;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;
};
