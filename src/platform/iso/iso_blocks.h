#pragma once
// Only the ISO volume's own files use this.
//
// The image under an ISO volume, as libiso9660 opened it, and the one way its
// blocks are read: never past the volume's end, and a short read (a
// truncated image) is a failure.

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>

#include <cstdint>

constexpr std::uint32_t kIsoBlockBytes = ISO_BLOCKSIZE;

struct IsoBlocks {
    IsoBlocks() = default;
    IsoBlocks(const IsoBlocks&) = delete;
    IsoBlocks& operator=(const IsoBlocks&) = delete;
    ~IsoBlocks();

    // Reads count whole blocks from block on; false if any of them is
    // outside the volume or cannot be read.
    bool Read(std::uint32_t block, std::uint32_t count, void* buffer) const;

    iso9660_t* Iso = nullptr;
    std::uint32_t VolumeBlocks = 0;
};

// Blocks that hold the given number of bytes.
inline std::uint64_t IsoBlocksFor(std::uint64_t bytes) { return (bytes + kIsoBlockBytes - 1) / kIsoBlockBytes; }
