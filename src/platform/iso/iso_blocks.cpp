/*
 * Closes the image together with its owner and bounds block reads to the volume.
 */
#include "platform/iso/iso_blocks.h"

IsoBlocks::~IsoBlocks() {
    if (Iso != nullptr) iso9660_close(Iso);
}

bool IsoBlocks::Read(std::uint32_t block, std::uint32_t count, void* buffer) const {
    if (count == 0) return true;
    // Summed in 64 bits, so a high block number cannot wrap.
    if (static_cast<std::uint64_t>(block) + count > VolumeBlocks) return false;
    long got = iso9660_iso_seek_read(Iso, buffer, static_cast<lsn_t>(block), static_cast<long>(count));
    return got == static_cast<long>(count) * static_cast<long>(kIsoBlockBytes);
}
